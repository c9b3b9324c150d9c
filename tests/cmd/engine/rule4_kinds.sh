# Rule 4 on every kind of character, alone and together, with and without implied weights:
# on random trees, each tree expanded under rule 4 yields only trees no longer than itself,
# and condensing those again under "rule 3" (no possible support) changes no score.
export LC_ALL=C
for weights in "" "vodu =;"; do
    for kind in "0 1" "2 3 4" "5 6" "7" "8" "9 10 11 12 13" "."; do
        bad=0
        for seed in 1 2 3 4 5 6; do
            run="proc _kinds.dat; ccode ] .; ccode [ $kind; $weights hold 500;
                 rseed $seed; randtrees 1; scores; collapse 4; condense; scores;
                 collapse 1; condense; scores;"
            "$ZEM" bground "log stdout; $run zzz;" </dev/null >run.out 2>&1
            status=$?
            # The first table holds the tree, the second its resolutions, the third the same
            # resolutions condensed under "rule 3".
            awk -v s="$status" -v seed="$seed" '
                /^Tree lengths|^Adjusted homoplasy/ {t++; next}
                t && /^ +[0-9]+ +[-0-9.]+ / && !/^ +0 +1 / {for (i = 2; i <= NF; i++) v[t, n[t]++] = $i}
                END {
                    bad = s != 0 || n[1] != 1 || n[2] < 1 || n[2] != n[3]
                    for (i = 0; i < n[2]; i++) {
                        if (v[2, i] > v[1, 0] + 1e-9) bad = 1
                        if (v[3, i] != v[2, i]) bad = 1
                    }
                    if (bad) printf "seed %s: status %s, tree %s, resolutions", seed, s, v[1, 0]
                    if (bad) for (i = 0; i < n[2]; i++) printf " %s/%s", v[2, i], v[3, i]
                    if (bad) printf "\n"
                    exit bad
                }' run.out || bad=1
        done
        echo "characters $kind $([ -n "$weights" ] && echo "(implied weights)" || echo "(equal weights)"): $([ $bad = 0 ] && echo ok || echo FAILED)"
    done
done
