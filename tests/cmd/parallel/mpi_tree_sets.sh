# The trees a job's tasks get (the master and a pool of two under mpiexec; four stored trees,
# the odd ones in tree group 0, the even ones in group 1): two selections of one tree each,
# trees 0 and 1, and trees 2 and 3, give each task one tree of each set (which one is drawn at
# random: shown as the sets' names); "trees *" gives task i the trees of group i. The tasks
# return the trees they got, task 0's first (shown by their numbers in the master: each task's
# come back last first).
source ./_mpi.sh
zem_mpi 2 "proc _cytb10.dat; report -; keep 0;
tread (0 (1 (2 (3 (4 (5 (6 (7 (8 9))))))))) * (0 (2 (1 (3 (4 (5 (6 (7 (8 9))))))))) *
 (0 (3 (1 (2 (4 (5 (6 (7 (8 9))))))))) * (0 (4 (1 (2 (3 (5 (6 (7 (8 9)))))))));
tsave *all.tre; save; tsave/; tgroup =0 (odd) 1 3; tgroup =1 (even) 0 2;
pzem begin j1 2 / trees 1 0 1 / trees 1 2 3 = return; keep 4; pzem get j1;
tsave *sets.tre; save 4.; tsave/;
pzem begin j2 2 / trees * = return; keep 4; pzem get j2; tsave *groups.tre; save 4.; tsave/;
zzz;" | sed -n '/Sending\|^Got/p'
# Each returned tree by the number it had in the master.
numbered() {
    awk 'NR == FNR { if ($0 ~ /^\(/) n[$0] = t++; next }
         /^\(/ { printf "%s ", n[$0] }' <(sed 's/[*;]$//' all.tre) <(sed 's/[*;]$//' "$1")
}
echo "trees *: $(numbered groups.tre)"
set -- $(numbered sets.tre)
for task in "$1 $2" "$3 $4"; do
    echo "a task got: $(for t in $task; do [ "$t" -lt 2 ] && echo "A" || echo "B"; done | sort | tr '\n' ' ')"
done
