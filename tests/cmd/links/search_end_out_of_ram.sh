# A search whose trees cannot be put back into the data's numbering at its end for want of
# memory (an arena just big enough for the search itself, with two complexes under implied
# weighting): the error must end the run once, with the trees given up, instead of being
# raised again by its own recovery until the stack overflows. How much memory the search
# takes may change; whatever the arena allows (the search ending normally, or this error),
# the run must end by itself (status 0 or 255) and report running out of memory at most once.
export LC_ALL=C
for size in 0.242000 0.243000; do
    out=$("$ZEM" bground "log stdout; xlinks=3; mxram $size; mxram ]; proc _directional.dat;
        xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; vodu=3; rseed 1; mult=rep 1;
        zzz;" </dev/null 2>/dev/null)
    status=$?
    oor=$(printf '%s\n' "$out" | grep -c 'out of ram')
    case $status in 0 | 255) ended=yes ;; *) ended="no (status $status)" ;; esac
    echo "mxram $size: ended by itself $ended, out of ram reported $([ "$oor" -le 1 ] && echo "at most once" || echo "$oor times")"
done
