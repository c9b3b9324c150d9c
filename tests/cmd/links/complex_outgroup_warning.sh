# The warning on an outgroup whose character deciding the applicability of another is missing
# or ambiguous, given by a search, with the matrix read in cells of one, two and four bytes.
# State 1 of character 0 is in one taxon only (t2), so a search sets it aside as uninformative:
# an outgroup scored 0 there is still scored, and the warning must not come; it comes exactly
# when the outgroup's cell is missing or ambiguous.
export LC_ALL=C
rest="t1 0-1 t2 111 t3 0-0 t4 0-1 t5 0-1"
for states in 8 16 32; do
    for og in "0-0 scored" "110 scored" "?-0 missing" "[01]-0 ambiguous"; do
        set -- $og
        n=$("$ZEM" bground "log stdout; xlinks=3; nstates $states; xread 3 6 t0 $1 $rest;
            xlinks 0:0 < 1 - >; rseed 1; mult=rep 1; zzz;" </dev/null 2>/dev/null |
            grep -c 'missing or ambiguous in outgroup taxon')
        echo "nstates $states, outgroup $1 ($2): $([ "$n" = 1 ] && echo warns || echo silent)"
    done
done
