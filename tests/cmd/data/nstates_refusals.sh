# Every refusal of "nstates": each fixture _nstates_NAME.run holds the commands of one refused
# form; a background run shows the message and the place, and ends with status 255.
export LC_ALL=C
for f in _nstates_*.run; do
    echo "=== $f"
    "$ZEM" bground "log stdout; proc $f; zzz;" </dev/null
    echo "status $?"
done
