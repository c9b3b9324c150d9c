# Every refusal of the matrix reader: each fixture _xread_NAME.run holds one matrix (or one
# "xread" form) that is refused; a background run shows the message and the place, and ends
# with status 255.
export LC_ALL=C
for f in _xread_*.run; do
    echo "=== $f"
    "$ZEM" bground "log stdout; proc $f; zzz;" </dev/null
    echo "status $?"
done
