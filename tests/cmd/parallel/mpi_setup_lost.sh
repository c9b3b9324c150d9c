# A member that dies between the grant of a job and the set-up of the job's communicators
# (it stops itself there, ZEM_POOL_STOP_AT_SETUP, and is killed while stopped): the master
# finds it gone instead of waiting for ever in the set-up, and the job runs on two other
# members of the pool; nobody else waits for the dead member in the set-up (no collective call
# makes a job's communicators), so the three members left then run a job of three. Then a
# member that dies once told to join its job's master (it stops itself there), while the
# master and the other members go on into the job: the master finds it lost, the job ends
# with the two other tasks' results, and its members serve the next job.
source ./_mpi.sh
source ./_stop_at_setup.sh
stop_at_setup 4 2 2 "proc _cytb10.dat; pzem begin j1 2 = return; pzem get j1;
pzem begin j2 3 = return; pzem get j2; zzz;"
echo "== killed once told to join"
stop_at_setup 3 3:join 3 "proc _cytb10.dat; pzem begin j1 3 = return; pzem get j1;
pzem begin j2 2 = return; pzem get j2; zzz;"
