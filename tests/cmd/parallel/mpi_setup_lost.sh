# A member that dies between the grant of a job and the set-up of the job's communicators
# (it stops itself there, ZEM_POOL_STOP_AT_SETUP, and is killed while stopped): the master
# finds it gone instead of waiting for ever in the set-up, gives up the member of the grant
# left waiting in the set-up's collective call, and the job runs on two other members of the
# pool; a job of three is then short of members.
source ./_mpi.sh
source ./_stop_at_setup.sh
stop_at_setup 4 2 2 "proc _cytb10.dat; pzem begin j1 2 = return; pzem get j1;
pzem begin j2 3 = return; pzem get j2; zzz;"
