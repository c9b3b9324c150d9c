# "xmult ... pcoord 3:3&" in a job of six tasks over PVM (a daemon of the test's own) on the
# 60-taxon slice of Zilla: two groups, tasks 0 and 3 the fusers of tasks 1, 2 and 4, 5; the
# fusers share their best scores and agree on the end as the tasks of "pcoord 1" do, their
# builders sleeping meanwhile ("&"); every task ends its search, and every returned tree is
# of the score of task 0 (the first fuser), which it hit as often as asked.
source ./_pvm.sh
source ./_pcoord_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
HITS=2
zem_pvm "proc slice.dat; pzem pvm; pzem begin j1 6 / notrees = rseed; hold 100/10;
xmult=hits $HITS rep 3 pcoord 3:3&; return text; pzem get j1; score; zzz;" >job.txt
pcoord2_check job.txt
