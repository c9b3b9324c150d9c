# "xmult ... pcoord 4" in a job of three tasks over MPI (a pool of three under mpiexec) on the
# 60-taxon slice of Zilla: after each hit every task sends task 0 the consensus of its new
# trees, task 0 counts them as hits of the job and checks the consensus of them all, and when
# it has stabilized twice task 0 stops the other tasks; all share their best scores.
source ./_mpi.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
zem_mpi 3 "proc slice.dat; pzem begin j1 3 / notrees = rseed; hold 100/60;
xmult=consense 2 conbase 3 hits 1 rep 2 pcoord 4; return text; pzem get j1; score; zzz;" >job.txt
pcoord4_check job.txt
# Two such searches in a row in every task: the vault through which the first exchanged its
# trees is empty again for the second (it was refused in the tasks that had sent trees), and
# task 0's stop order ends a task's search without skipping its later instructions (it did
# when a poll took the order before the search's own check).
zem_mpi 3 "proc slice.dat; pzem begin j1 3 / notrees = rseed; hold 100/60;
xmult=consense 2 conbase 3 hits 1 rep 2 pcoord 4; keep 0;
xmult=consense 2 conbase 3 hits 1 rep 2 pcoord 4; return text; pzem get j1; zzz;" |
    awk '/Completed search|Search was interrupted/ { ++n } /tree-vault|OCCURED/ { ++refused }
         END { print n + 0 " searches ended, " refused + 0 " refusal lines" }'
