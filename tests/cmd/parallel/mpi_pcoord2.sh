# "xmult ... pcoord 2:3*" in a job of three tasks over MPI (a pool of three under mpiexec) on the
# 60-taxon slice of Zilla: task 0 fuses the trees that tasks 1 and 2 build and send it (through
# its tree vault; each builder starts from a Wagner tree, "*"), tells them which it took, and
# at its end stops them and sends its score, by which they keep their trees. No tree vault is
# set: each task sets the one it needs from its tree buffer; the job's best score, which task
# 0 reports in a wait, is the lowest of the tasks' (a builder may beat its fuser after it ended).
source ./_mpi.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
HITS=2
zem_mpi 3 "proc slice.dat; macro=; var: b; pzem begin j1 3 / notrees = rseed;
xmult=hits $HITS rep 3 pcoord 2:3*; return text; pzem wait j1; set b bestscore[j1];
quote job best 'b'; pzem get j1; score; zzz;" >job.txt
pcoord2_check job.txt
# Stopped by the master before the target it cannot reach, the fuser ends with no hit, and its
# builders end saying that the target (100) was hit 0 times: the job's best score is still the
# lowest the tasks found, not the target they showed.
zem_mpi 3 "proc slice.dat; macro=; var: b; pzem begin j1 3 / notrees = rseed;
xmult=targetscore 100 hits 1 rep 3 pcoord 2:3; return text; pzem wait (bestscore[j1] > 0) j1;
pzem stop j1; pzem wait j1; set b bestscore[j1]; quote job best 'b'; pzem get j1; score; zzz;" >stopped.txt
HITS=0 pcoord2_check stopped.txt
# A builder that starts its search after its fuser has ended (task 2 starts late) finds the
# fuser's stop order and final score already waiting: it takes them and ends at once, where
# dropping the score as a stale one left it waiting for ever.
zem_mpi 3 "proc slice.dat; pzem begin j1 3 / notrees = macro=; if (slavenum == 2) system sleep 3; end;
xmult=hits $HITS rep 3 pcoord 2:3; return text; pzem wait j1; pzem get j1; score; zzz;" >late.txt
HITS=2 pcoord2_check late.txt
