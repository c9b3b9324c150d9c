# A coordinated search ("pcoord 1") whose coordinator's pool member dies: task 0 is held in
# a loop of short sleeps before its search, tasks 1 and 2 search and wait for its verdict, and
# the member serving task 0 is killed (its task dies with it). Nobody else could tell the
# sisters (a member that dies says nothing): the master, finding the member lost, tells the
# job's other tasks, which give the coordinator up and end; the job returns their results.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; macro=; pzem begin j1 3 / notrees =
if (slavenum == 0) loop 1 400 system sleep 0.05 ^ stop end
xmult=hits 2 rep 2 pcoord 1; return text;
system sh _kill_member_mpi.sh 0 ^ pzem get j1; quote AFTER; zzz;" |
    grep -E "^P-ZEM: lost|^Got results|coordinator|dead or unreachable|^NOTE|^ +[0-9]+ *$|^AFTER"
