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
# The combined file names every state the input named: those above the highest state any taxon
# holds (once dropped), and a state held only by a taxon of the second file (once lost, so that
# combining the combined file again was refused for a state without its name).
printf "xread 'A' 1 4 Ta 0 Tb 1 Tc 0 Td 1 ; cnames {0 colour red blue green; ; proc/;\n" >sa.dat
printf "xread 'B' 1 5 Ta 0 Tb 1 Tc 0 Td 1 Te 2 ; cnames {0 colour red blue green; ; proc/;\n" >sb.dat
printf "xread 'C' 1 4 Ta 0 Tb 1 Tc 0 Td 0 ; cnames {0 carpel_fusion free partial complete absent; ; proc/;\n" >sc.dat
cp sc.dat sd.dat
echo "=== names of states no taxon holds"
rm -f out.dat
"$ZEM" bground "log /dev/null; dcomp out.dat sc.dat sd.dat; zzz;" </dev/null >/dev/null 2>&1
sed -n '/^cnames/,/^;/p' out.dat
echo "=== a state held only in the second file, combined twice"
rm -f out.dat
"$ZEM" bground "log /dev/null; dcomp out.dat sa.dat sb.dat; dcomp o2.dat out.dat sa.dat; zzz;" </dev/null >/dev/null 2>&1
echo "status $?"
sed -n '/^cnames/,/^;/p' out.dat o2.dat
