# When the input runs out without "exit" (the command line of a shell-mode run, then a
# standard input that ends; or commands piped in), the files still open are finished as
# "exit" finishes them: the parenthetical tree file of "tsave *" gets its closing ";" and
# "proc/;" and reads back, and an open drawing gets its closing tags.
export LC_ALL=C
printf 'xread 2 4 A 00 B 01 C 11 D 10;\ntread (0 (1 (2 3)));\nproc/;\n' >_four.dat
open_files='proc _four.dat; tsave *trees.tre; save; ttags *0; ttags ); macro=; var: xy[7 2];'
show() {
    echo "-- the tree file"
    cat trees.tre
    echo "-- the drawing ends with"
    tail -n 2 drawing.svg
    echo "-- read back"
    "$ZEM" bground 'log stdout; proc _four.dat; keep 0; proc trees.tre; zzz;' </dev/null |
        grep -e 'trees read' -e 'Error'
    rm -f trees.tre drawing.svg
}
echo "== the command line, then an empty standard input"
"$ZEM" "$open_files ttags & drawing.svg xysave xy;" </dev/null >/dev/null 2>&1
echo "status $?"
show
echo "== commands piped in"
printf '%s\n' "log stdout; $open_files" 'ttags & drawing.svg xysave xy;' |
    "$ZEM" >/dev/null 2>&1
echo "status $?"
show
