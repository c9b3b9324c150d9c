# Every refusal of "shpcomp": each case reads _shapes.tnt (six taxa, seven trees) and runs the
# command given; a background run shows the message and the place, and ends with status 255.
# The last case draws switches in a tree where every pair is refused, and must end.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _shapes.tnt; $case zzz;" </dev/null |
        sed '1,/^7 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
shpcomp 0 9;
shpcomp 0 1 x 1 0 3;
shpcomp 0 1 x 0 1 1;
tgroup =0 (three) 0 1 2; shpcomp {three};
tgroup =0 (one) 0; shpcomp {one};
tread (a b c d e f); shpcomp 0 7;
tread (a (b c d)); shpcomp 7 1;
tread (a (b c d)); shpcomp 7 !;
tread (a (b c)); shpcomp 7 * 5; tplot *7;
tread (a (b (c d)) e f); shpcomp 7 * 5; tplot *7;
CASES
