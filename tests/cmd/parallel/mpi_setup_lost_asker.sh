# A task's member that dies while the pool hands out the sub-job its task asked for (the
# member handed out stops itself before the set-up, ZEM_POOL_STOP_AT_SETUP, the task's member
# is killed, and the stopped one goes on): the master finds the task's member gone and its
# task dead, calls the grant off once the member handed out made its communicator, and
# hands that member out again to the next job instead of leaving it waiting in the set-up for
# the dead member for ever.
source ./_mpi.sh
export ZEM_POOL_STOP_AT_SETUP=2
echo "pzem begin s1 1 = return; pzem get s1;" > sub.run
sh _kill_stopped_member_mpi.sh 2 1 &
killer=$!
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 1 = proc sub.run; return notrees; pzem get j1;
pzem begin j2 2 = return; pzem get j2; zzz;" |
    grep -E "^P-ZEM: (lost|gave|It couldn.t)|^Got results|^NOTE|^ +[0-9]+ *$"
# (The watcher, when the member never stopped, ends with the run.)
kill $killer 2>/dev/null
wait $killer 2>/dev/null
exit 0
