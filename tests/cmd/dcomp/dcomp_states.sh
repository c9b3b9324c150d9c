# States of matched characters: a state name misspelt in the older file is matched by
# similarity (a question, answered by the preset or by a key), a renamed one is not, and the
# fused list names the states of both; two characters whose states fuse into more than 32
# warn, and the states beyond 32 become missing.
export LC_ALL=C
sed 's/{1 stamen_number few several numerous;/{1 stamen_number few several manny;/' _dc_old.dat >manny.dat
states() {  # states PREFIX: "{0 big PREFIX0 ... PREFIX19;"
    printf '{0 big'
    for i in $(seq 0 19); do printf ' %s%d' "$1" "$i"; done
    printf ';\n'
}
{ printf "xread\n'twenty states'\n1 4\na 0\nb J\nc 5\nd A\n;\ncnames\n"; states s; printf ';\nproc/;\n'; } >wide1.dat
{ printf "xread\n'twenty other states'\n1 4\na 0\nb J\nc 3\nd 1\n;\ncnames\n"; states t; printf ';\nproc/;\n'; } >wide2.dat
run() {
    echo "=== $1"
    rm -f out.dat
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>&1
    echo "status $?"
    echo "--- out.dat"
    sed -n '/^xread/,/^;/p;/^cnames/,/^;/p' out.dat
}
run "dcomp out.dat _dc_new.dat manny.dat;"
echo "=== the same state question answered n"
rm -f out.dat
printf 'n' | "$ZEM" bground "log stdout; dcomp (s?) out.dat _dc_new.dat manny.dat; zzz;" 2>/dev/null |
    sed -n '/^States report/,/^Final/p'
sed -n '/^cnames/,/^;/p' out.dat
run "dcomp out.dat wide1.dat wide2.dat;"
