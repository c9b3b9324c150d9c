# Auto-weighted swapping with symmetric step matrices whose cheapest path between two states
# that terminals show passes a state none shows: every swap reports what "scores" then gives
# its trees. A candidate move whose clade root shared a state with the branch kept the
# character's score unchanged; a step-matrix character's sets are those of the down-pass's
# least costs, so trees of 4 were stored as equal to the best of 3 (8 and 10 beside 7, 5 and
# 6 beside 4).
export LC_ALL=C
while IFS='|' read -r k seed row costs; do
    set -- $row
    cat >_matrix.dat <<DATA
nstates 32;
xread
1 $(($# / 2))
$row
;
costs 0 = $costs;
ccode ( 0;
proc/;
DATA
    printf '%s' "$k $seed: "
    "$ZEM" bground "log stdout; proc _matrix.dat; vodu + $k; hold 40; keep 0; rseed $seed;
        mult = rep 1 hold 1 wagner; bbreak = spr; scores; bbreak = tbr; scores; zzz;" </dev/null |
        awk '/^Best score/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+\.[0-9]+\.?$/) { v = $i; sub(/\.$/, "", v); reported = v } }
             /^ +0  +[0-9]+[.]/ { ok = 1; for (i = 2; i <= NF; ++i) if ($i != reported) ok = 0
                                  printf "%s ", (ok ? "as reported " reported : "reported " reported ", scores " $0) }
             END { print "" }'
done <<'CASES'
3|50|t00 0 t01 3 t03 3 t04 1 t05 0|0/1 3 0/2 1 0/3 3 0/4 1 1/2 1 1/3 2 1/4 3 2/3 1 2/4 3 3/4 4
10|105|t00 2 t05 1 t08 4 t09 0 t10 2 t11 2 t12 3|0/1 4 0/2 4 0/3 3 0/4 4 1/2 4 1/3 1 1/4 4 2/3 4 2/4 2 3/4 1
10|148|t00 0 t06 0 t07 1 t08 0 t09 0 t10 4 t11 1|0/1 3 0/2 4 0/3 1 0/4 2 1/2 3 1/3 2 1/4 4 2/3 3 2/4 1 3/4 1
CASES
