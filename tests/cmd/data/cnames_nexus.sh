# "cnames |": the NEXUS labels turned into a command file (the worked example, numbers less one
# with "-", labels that start with digits or hold blanks and brackets), the file read back
# onto a matrix, and the refusals, each in a run of its own.
export LC_ALL=C
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
printf '#NEXUS\nCHARSTATELABELS 1 color / red green, 2 %s / short long;\n' "'leg length'" >example.nex
run 'cnames | example.nex example.run;'
cat -A example.run
run 'cnames |- _labels.nex labels.run;'
cat -A labels.run
run 'proc _discrete.dat; proc labels.run; cnames;'
printf 'no labels here, Chars only\n' >none.nex
printf '#NEXUS\nCHARSTATELABELS 1 a / x, 3 b / y;\n' >gap.nex
printf '#NEXUS\nCHARSTATELABELS 1 a x, 2 b / y;\n' >slash.nex
printf '#NEXUS\nCHARSTATELABELS 1 a / x,' >short.nex
printf '#NEXUS\nCHARSTATELABELS 1 a / x, 2 b / y' >cut.nex
printf '#NEXUS\nCHARSTATELABELS 1 a / x, two b / y;\n' >word.nex
for f in none gap slash short cut word; do
    run "cnames | $f.nex $f.run;"
done
run 'cnames | ;'
run 'cnames | nosuch.nex out.run;'
run 'cnames | example.nex ;'
run 'cnames | example.nex nodir/out.run;'
