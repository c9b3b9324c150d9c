# "xmult ... pcoord 3" in a job of four tasks over MPI (a pool of four under mpiexec) on the
# 60-taxon slice of Zilla, with every message above 256 bytes sent by rendezvous (as the trees
# of a matrix of 2,000 taxa are at the transport's own threshold): a send then ends only when
# its receiver takes it, and a builder still sending trees to a fuser whose search is over
# must not hold the job (its member sends them, and the builder takes its fuser's stop order);
# every task ends its search, as with small messages.
source ./_mpi.sh
source ./_pcoord_check.sh
export UCX_RNDV_THRESH=256
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
HITS=2
zem_mpi 4 "proc slice.dat; pzem begin j1 4 / notrees = rseed;
xmult=hits $HITS rep 3 pcoord 3; return text; pzem get j1; score; zzz;" >job.txt
pcoord2_check job.txt
