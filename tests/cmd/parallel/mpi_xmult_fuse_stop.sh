# A task of an MPI job stopped while "xmult" fuses: the search ends as interrupted and keeps
# trees of the best score it reports, which its master gets. The task runs a combined search
# on 56 taxa of Loconte 1991 with fifty rounds of fusing per hit and a target no tree reaches
# (540), so that the hit goes on fusing (with two replications between the fusings) until
# the stop; the master stops the job once the task reports that it fuses ("tasksatsch"), then
# has it print the lengths of its trees. Under equal and under implied weighting. The score
# reached and the number of trees depend on the timing and are shown as S and N.
source ./_mpi.sh
mpi_pool=1
while IFS='|' read -r name weighting target; do
    echo "=== $name"
    zem_mpi 1 "macro=; report-; proc _sector_loconte56.dat; hold 200; $weighting
pzem begin x 1 = rseed 3; xmult=noconsense replications 4 hits 1 norss noxss nocss fuse 50
nohybrid targetscore $target; return text;
loop 1 1000000 if (tasksatsch[x fusing] >= 1) endloop; end; stop;
pzem stop x; pzem again x = scores; return text; pzem get x; scores; zzz;" |
        awk '/^   Search was interrupted/ { print "the task reports its search interrupted" }
             /^   Best score:/ { best = $3; sub(/\.$/, "", best); n = $4; print "Best score: S.  N trees retained." }
             /^ *(Tree lengths|Adjusted homoplasy)/ { ++tables; t = 1; next }
             # the rows of scores (the column numbers are below 10, the lengths above 100, the
             # fits have decimals)
             t && NF > 1 && $1 ~ /^[0-9]+$/ && ($2 ~ /\./ || $2 + 0 >= 100) {
                 for (i = 2; i <= NF; ++i) { ++got; if ($i != best) bad = bad " " $i } }
             END {
                 print (tables == 2 && got == 2 * n && bad == "" ? "every tree the task kept and returned is of the best score" \
                                                                 : "trees of other scores (" got " scores):" bad)
             }'
done <<'EOF2'
equal weights||540
implied weighting|vodu=3;|40
EOF2
