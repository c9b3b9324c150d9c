# "xmult ... pcoord 1" in a job of three tasks over MPI (a pool of three under mpiexec) on the
# 60-taxon slice of Zilla: the tasks share their best scores, a task that finished its hits
# waits for the others and searches again when one of them reports a better score, and the
# job ends with every task at the job's best score, each having hit it as often as asked (or,
# when the chase for it outlasts the allowance, stopped chasing it with no trees kept); the
# trees they return are of that length when the master scores them.
source ./_mpi.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
HITS=3
zem_mpi 3 "proc slice.dat; pzem begin j1 3 / notrees = xmult=hits $HITS rep 3 pcoord 1;
return text; pzem get j1; score; zzz;" >job.txt
pcoord_check job.txt
