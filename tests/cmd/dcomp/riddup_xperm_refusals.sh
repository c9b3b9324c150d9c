# The refusals of "riddup" and "xperm", each in a run of its own: a background run shows the message and
# the place, and ends with status 255.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
refuse "riddup;"
refuse "proc _lm2d.dat; riddup -;"
refuse "xperm 0;"
