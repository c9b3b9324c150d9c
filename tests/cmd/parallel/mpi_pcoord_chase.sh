# "xmult ... pcoord 1" over MPI (a pool of three under mpiexec) when one task cannot
# reach the job's best score: task 1 searches the 60-taxon slice of Zilla with its first 20
# characters deactivated, and its best score, far below the others', is shared with them. Once
# task 1 has confirmed it (its hits done), task 0 gives the tasks still chasing it a few
# seconds more and then stops them (task 0 itself from within its search, task 2 by its stop
# order): the job ends, instead of waiting for ever.
source ./_mpi.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
HITS=2
zem_mpi 3 "proc slice.dat; macro=; pzem begin j1 3 / notrees = if (slavenum == 1) ccode ] 0.19; end
xmult=hits $HITS rep 3 pcoord 1; return text; pzem get j1; zzz;" >job.txt
pcoord_chase_check job.txt
