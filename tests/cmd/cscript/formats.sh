# The formatted output of scripts equals the C library's: a table of conversions (flags,
# widths, precisions, long integers), each printed by a script's printf(), sprintf() and
# snprintf() with a room of 6, and by the shell's printf, which formats with the C library.
# Each row: the format, the script's text, and "same" when all four agree (the bounded text
# is the first 5 characters of the others, and every call returns the whole length).
# Then the conversions that find no argument to take, or one of the wrong kind, which print
# "XXX" in its place (the program once crashed on a number given to "%s"), and "%m".
export LC_ALL=C
rows=(  # format | the script's argument | the shell's argument
    '%d|42|42' '%5d|-42|-42' '%-5d|42|42' '%05d|42|42' '%+d|42|42' '% d|42|42' '%i|-7|-7'
    '%x|255|255' '%X|255|255' '%#x|255|255' '%o|8|8' '%#o|8|8' '%u|4000000000u|4000000000'
    '%ld|L|12345678901' '%lx|L|12345678901' '%lu|L|12345678901' '%d|-2147483648|-2147483648'
    '%e|12345.678|12345.678' '%.3e|12345.678|12345.678' '%E|0.000123|0.000123'
    '%f|3.14159|3.14159' '%.2f|2.675|2.675' '%10.3f|-3.14159|-3.14159' '%-10.2f|1.5|1.5'
    '%.0f|2.5|2.5' '%.0f|3.5|3.5' '%g|0.0001234|0.0001234' '%g|1e20|1e20' '%G|1e-10|1e-10'
    '%#g|1.5|1.5' '%+.3g|-1234.5|-1234.5' '%f|42|42' '%s|"abc"|abc' '%10s|"abc"|abc'
    '%-10s|"abc"|abc' '%.2s|"abc"|abc' '%c|65|A' '%5c|66|B' '%%|0|0'
)
{
    printf 'void main() {\n  char b[200], s[8]; int n, m, k; long L = 12345678901L;\n'
    for row in "${rows[@]}"; do
        IFS='|' read -r f c _ <<<"$row"
        if [ "$f" = '%%' ]; then args=""; else args=", $c"; fi
        printf '  n = printf("[%s]\\n"%s); m = sprintf(b, "[%s]"%s); k = snprintf(s, 6, "[%s]"%s);\n' \
            "$f" "$args" "$f" "$args" "$f" "$args"
        printf '  printf("%%d|%%s|%%d|%%s|%%d\\n", n - 1, b, m, s, k);\n'
    done
    printf '}\n'
} >table.c
"$ZEM" bground "log stdout; runc table.c; zzz;" </dev/null 2>/dev/null | grep -v '^bground\|^runc\|^ *$' >table.log
i=0
while IFS= read -r printed && IFS='|' read -r n b m s k; do
    IFS='|' read -r f _ sh <<<"${rows[i]}"
    if [ "$f" = '%%' ]; then want=$(printf "[$f]"); else want=$(printf "[$f]" "$sh"); fi
    len=${#want}
    same=DIFFER
    [ "$printed" = "$want" ] && [ "$b" = "$want" ] && [ "$s" = "${want:0:5}" ] &&
        [ "$n" = "$len" ] && [ "$m" = "$len" ] && [ "$k" = "$len" ] && same=same
    printf '%-8s %-24s %s\n' "$f" "$printed" "$same"
    i=$((i + 1))
done <table.log
echo "rows ${#rows[@]}, compared $i"
# Conversions without an argument, or with one they do not print: "XXX" in its place, and
# the count of the text still returned; "%n" writes only into an int.
cat >missing.c <<'EOF'
void main() {
  char b[100], c[4]; int n = -1, m; double d = 2.5; int *p = &n;
  m = printf("%d %s|\n", 7);
  printf("returned %d\n", m);
  printf("%f %d %c %x %e|\n");
  printf("text of a number: %s, of a double: %s|\n", 123456789, 2.5);
  printf("pointer of a number: %p; a pointer as a number: %d|\n", 123456789, p);
  printf("%s %d|\n", "one", 1, "extra");
  m = sprintf(b, "%d-%s-%g", 1);
  printf("sprintf [%s] %d\n", b, m);
  printf("abc%n|\n", &n);
  printf("count %d\n", n);
  printf("abc%n|\n", 123456789);
  c[0] = c[1] = c[2] = c[3] = 7;
  printf("ab%n|\n", c);
  printf("char target %d %d %d %d\n", c[0], c[1], c[2], c[3]);
  printf("%ld %lu|\n", d, 3);
  if (!fopen("_no/such/file", "r")) printf("%%m after a failing fopen: %m\n");
  printf("ends in a %");
  printf("\n%s\n", NULL);
}
EOF
"$ZEM" bground "log stdout; runc missing.c; zzz;" </dev/null 2>/dev/null | grep -v '^bground\|^runc\|^ *$'
