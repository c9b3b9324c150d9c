# Every refusal of the parenthetical tree reader: each fixture _tread_NAME.run reads the small
# data set (but the first) and holds one "tread" that is refused; a background run shows the
# message and the place, and ends with status 255.
export LC_ALL=C
for f in _tread_*.run; do
    echo "=== $f"
    "$ZEM" bground "log stdout; proc $f; zzz;" </dev/null
    echo "status $?"
done
