# Sectors keep the score of the tree they put back, and constrained searches with sectors end:
# per case the best score the search reports beside the score "scores" gives the tree it kept
# (the two must agree), and the status of the run (a run that does not end within half a minute is
# stopped, status 124). The cases: a whole-tree TBR after random sectors on a continuous
# character and two asymmetric step matrices (one with ancestral states); random sectors with
# step matrices beside non-additive characters, replaced in the private buffer, whose rejected
# sectors must leave the whole tree's cost rows alone; a diameter sector under asymmetric
# costs, which must reach the root, with and without a continuous character; random sectors in
# xmult under a positive group with a floating tree constraint, or a group with a floating
# member beside a tree constraint, whose builds inside a sector may find no place for their
# last taxon (the start is dropped, never the search); xmult's own builds under a group with a
# floating member beside a floating tree;
# and xmult with the tree buffer full before it starts, which reports the best of the trees it
# holds.
export LC_ALL=C
run() {  # run LABEL FILE COMMANDS
    timeout 30 "$ZEM" bground "log stdout; proc $2; keep 0; $3 scores; zzz;" </dev/null \
        >out.txt 2>&1
    local status=$?
    local reported tree
    reported=$(sed -n 's/^Sectorial search ([A-Z]*), best score: \([0-9.]*\)\. *$/\1/p
                       s/^Best score[^:]*: \([^ ]*\)\.  .*/\1/p' out.txt | tail -1)
    tree=$(awk '/^Tree lengths/ { on = 1; next }
                on && NF > 1 && substr($0, 1, 9) ~ /[0-9]/ { for (i = 2; i <= NF; ++i)
                                               if (best == "" || $i + 0 < best + 0) best = $i }
                END { print best }' out.txt)
    printf '%-34s reported %-8s tree %-8s status %s\n' "$1" "${reported:-none}" "${tree:-none}" \
        "$status"
    grep -E 'Sorry|Internal error' out.txt || true
}
dikow="$CMD_TESTS/../oracle/fullopt_dikow_asymmetric.dat"
loconte="$CMD_TESTS/parallel/_sector_loconte56.dat"
run "rss, continuous + asymmetric" _sector_cont_asym.dat \
    "rseed 7; mult=rep 1 hold 1 wagner; sectsch=rss;"
for seed in 1 2; do
    run "rss noglobal, asymmetric seed $seed" "$dikow" \
        "ccode - 0 1; rseed $seed; mult=rep 1 hold 1 wagner; sectsch=rss noglobal;"
done
run "dss, continuous + asymmetric" _sector_cont_asym20.dat \
    "rseed 2; mult=rep 1 hold 1 wagner; sectsch=dss 24 3 tree 0;"
run "rss, continuous + asymmetric" _sector_cont_asym20.dat \
    "rseed 2; mult=rep 1 hold 1 wagner; sectsch=rss minsize 5 maxsize 10 noglobal;"
run "dss, asymmetric" _sector_asym20.dat \
    "rseed 118; mult=rep 1 hold 1 wagner; sectsch=dss 15 3 tree 0;"
run "xmult, group + floating tree" "$loconte" \
    "force +[20 21 22 23] == (0 (1 2) (3 4 5) (6 7 8 9)); constrain=; rseed 1; xmult;"
run "xmult, floating member + tree" _sector_float22.dat \
    "force +[4 16 (3)] ==(0 (1 21)); constrain=; rseed 6; xmult;"
run "xmult builds, floating member" _sector_float_member.dat \
    "rseed 1; mult=rep 1 hold 1 wagner; force +[1 2 (3)] == (0 (4 5)); constrain=; xmult;"
run "xmult, buffer full" _sector_float22.dat \
    "hold 4; rseed 1; mult=rep 4 hold 1 wagner; xmult;"
