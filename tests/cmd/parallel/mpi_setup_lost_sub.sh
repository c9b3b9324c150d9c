# A task's member that dies between the grant of the sub-job its task asked for and joining
# the sub-job's member (it stops itself there, ZEM_POOL_STOP_AT_SETUP, and is killed while
# stopped): the master finds it gone, its task dead, and gives up the member left waiting
# for it in the set-up, instead of that member waiting for ever (and the launcher with it).
source ./_mpi.sh
export ZEM_POOL_STOP_AT_SETUP=1:sub
echo "pzem begin s1 1 = return; pzem get s1;" > sub.run
sh _kill_stopped_member_mpi.sh 1 &
killer=$!
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 1 = proc sub.run; return notrees; pzem get j1;
pzem begin j2 2 = return; pzem get j2; zzz;" |
    grep -E "^P-ZEM: (lost|gave|It couldn.t)|^Got results|^NOTE|^ +[0-9]+ *$"
# (The watcher, when the member never stopped, ends with the run.)
kill $killer 2>/dev/null
wait $killer 2>/dev/null
exit 0
