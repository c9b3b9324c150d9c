# Converting every complex of a data set and setting it back leaves the data set as it was:
# cells, gain and loss costs of the superordinates (Sankoff or not, losses not 0), Sankoff
# flags, additivity, weights, activity and the names of characters and states. The settings
# are listed before and after and must agree line for line.
export LC_ALL=C
show="xread *; costs *; ccode; cnames *;"
"$ZEM" bground "log stdout; proc _complex_roundtrip.dat; $show zzz;" </dev/null 2>/dev/null \
    | sed -n '/^nstates/,$p' >before.txt
"$ZEM" bground "log stdout; proc _complex_roundtrip.dat; smatrix &; smatrix |; $show zzz;" \
    </dev/null 2>/dev/null >run.txt
sed -n '/^Converted/,/set back/p' run.txt
sed -n '/^nstates/,$p' run.txt >after.txt
cat before.txt
if cmp -s before.txt after.txt; then
    echo "after converting and restoring: the same"
else
    echo "after converting and restoring (< before, > after):"
    diff before.txt after.txt
fi
