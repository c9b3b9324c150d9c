# The refusals of the operand reader and the evaluator, and of references to variables:
# each case ends the background run with status 255 before the command after it.
cases=(
  'set 0 7/0;'
  'set 0 7/(0);'
  'set 0 .5;'
  'set 0 1e5;'
  'set 0 {30};'
  'set 0 {-1};'
  'set 0 1.5+{2.5};'
  'set 0 (1+2;'
  'set 0 1+2);'
  'set 0 2 =3;'
  'set 0 nosuchname;'
  'set 0 = *5;'
  'set 0 2 @ 3;'
  "quote '1.5';"
  "quote '(-2)';"
  "var: a[3]; quote 'a[3]';"
  "var: a[3]; quote 'a[(-1)]';"
  "var: m[2 2]; quote 'm[0 1 1]';"
  "var: s; quote 's[0]';"
  'var: s[3] k; set k exp[1000]-exp[1000]; set = s $x"3"; quote [$s];'
  "macro prot 1; var: m[2 2]; set m[0] 5000; quote 'm[0 1]';"
  "var: a[3]; quote '/4.1a[0-2]';"
  "var: x; quote '/9000.1x';"
  "var: x; quote '/8 x';"
  "var: a[3]; quote 'a[0,]';"
  "var: a[3]; quote 'a[0] ;"
  'macfloat 9000;'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# Integer-only mode refuses to store what is not a finite number.
"$ZEM" bground "log stdout; macfloat-; macro=; set 0 1$(printf '0%.0s' {1..400}); quote not reached; zzz;" </dev/null
echo "status $?"
# An expression nested beyond what the readers take is refused, however deep (it ended ZEM
# with a segmentation fault); 900 levels are read. From a file: command lines are shorter.
for n in 900 100000; do
    printf 'set 0 %s1%s; quote value %s;\n' "$(printf '(%.0s' $(seq $n))" "$(printf ')%.0s' $(seq $n))" "'0'" >_deep.run
    "$ZEM" bground "log stdout; macro=; proc _deep.run; quote after; zzz;" </dev/null |
        grep -v '^[ (^]*$' | cut -c1-60
    echo "status ${PIPESTATUS[0]}"
done
