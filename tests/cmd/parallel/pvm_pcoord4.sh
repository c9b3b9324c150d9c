# "xmult ... pcoord 4" in a job of three tasks over PVM (a daemon of the test's own) on the
# 60-taxon slice of Zilla: after each hit every task sends task 0 the consensus of its new
# trees, task 0 counts them as hits of the job and checks the consensus of them all, and when
# it has stabilized twice task 0 stops the other tasks; all share their best scores.
source ./_pvm.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
zem_pvm "proc slice.dat; pzem pvm; pzem begin j1 3 / notrees = rseed; hold 100/60;
xmult=consense 2 conbase 3 hits 1 rep 2 pcoord 4; return text; pzem get j1; score; zzz;" >job.txt
pcoord4_check job.txt
