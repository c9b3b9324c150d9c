# The ratchet's stopping score ("findscore") is met by the score an iteration ends with: its
# own search's, or the fusing's when it fused. From a tree of the stopping score itself (a
# ratchet of twenty iterations reaches 135 steps on Aria 2015, 548 on Loconte 1991), strong
# perturbations (half the weights raised or zeroed, up to 200 moves) make the first iterations
# end worse, so the ratchet goes on until one ends at the score again; with fusing every third
# iteration it goes on until then too, and stops at the third, whose fusing result is the best
# score, at the latest (not after the first, although the starting tree already had the score).
export LC_ALL=C
loconte=$CMD_TESTS/parallel/_sector_loconte56.dat
while read -r data seed score; do
    for fusing in nofusefreq "fusefreq 3"; do
        printf '%s, seed %s, %s: ' "${data##*/}" "$seed" "$fusing"
        "$ZEM" bground "log stdout; report-; proc $data; hold 60; rseed $seed; mult=rep 1 hold 1;
rseed 7; ratchet=iter 20; tchoose 0; rseed 7;
ratchet=iter 30 numsubs 200 up 50 down 50 noequals giveup 0 findscore $score $fusing; zzz;" \
            </dev/null | awk '/ratchet iterations completed/ { it = $1 } /^Saved/ { s = $0 }
                              END { sub(/ *$/, "", s); print it " iterations. " s }'
    done
done <<EOF2
_aria2015.nex 2 135
_aria2015.nex 3 135
$loconte 1 548
EOF2
# Drifting stops the same way: strong drift cycles (accepting moves up to 50 steps and twice
# the relative fit difference) from a tree of 135 steps end worse at first; with fusing every
# third cycle the third cycle fuses back to 135 and the run stops there, not after the first.
for fusing in nofusefreq "fusefreq 3"; do
    printf 'drift, _aria2015.nex, seed 2, %s: ' "$fusing"
    "$ZEM" bground "log stdout; report-; proc _aria2015.nex; hold 60; rseed 2; mult=rep 1 hold 1;
rseed 7; ratchet=iter 20; tchoose 0; rseed 7;
drift=iter 30 numsubs 200 noequals giveup 0 fitdiff 50 rfitdiff 2 xfactor 0.01 findscore 135 $fusing; zzz;" \
        </dev/null | awk '/drift cycles completed/ { it = $1 } /^Saved/ { s = $0 }
                          END { sub(/ *$/, "", s); print it " cycles. " s }'
done
