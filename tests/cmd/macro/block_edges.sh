# A run file is read in blocks: a reference whose first character is the last byte of a
# block (the quote of 'y', "y" and '/3.1y', the "$" of a dollar word, the "-" of "set x -5")
# is read as it is anywhere else, the look-ahead reading the next block. Each form is placed
# with that character last in the first block and last in the second one, and once where no
# block ends near it; the three outputs must agree.
export LC_ALL=C
python3 - <<'EOF'
head = "macro=; var: x y s; set y 7; set s $abc; set x 100;\n"
# the form, and the offset in it of the character that must stand last in a block
forms = [
    ("set x 'y'; quote R 'x';", 6),
    ("if ('y' == 7) quote IF; end;", 4),
    ("quote Q 'y';", 8),
    ("quote D \"y\";", 8),
    ("quote F '/3.1y';", 8),
    ("quote S $s;", 8),
    ("set x -5; quote N 'x';", 6),
    ("set x --; quote M 'x';", 6),
    ("set x - 5; quote K 'x';", 6),
]
for i, (form, at) in enumerate(forms):
    for name, edge in (("a", 4096), ("b", 8192), ("c", 4000)):
        pad = edge - 1 - at - len(head)
        with open("f%d%s.run" % (i, name), "w") as f:
            f.write(head + " " * pad + form + "\nquit;\n")
EOF
i=0
while [ -e f${i}a.run ]; do
    for k in a b c; do
        "$ZEM" bground "log stdout; proc f$i$k.run;" </dev/null 2>&1 |
            sed -n '/^Macros:/,$p' | grep -v "^Macros:" >out$k
    done
    echo "=== $(tail -2 f${i}c.run | head -1 | sed 's/^ *//')"
    cat outc
    cmp -s outa outc || { echo "--- last in the first block:"; cat outa; }
    cmp -s outb outc || { echo "--- last in the second block:"; cat outb; }
    i=$((i + 1))
done
