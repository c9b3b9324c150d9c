# The task of job j1 (on member 1) asks for a sub-job, and a member dies in the sub-job's
# set-up (ZEM_POOL_STOP_AT_SETUP has a member stop itself there; it or another is killed):
#  1. the task's member, between the grant and joining the sub-job's member: the master finds
#     it gone and its task dead; the sub-job's member, which waits for nobody in the set-up
#     (the jobs' communicators are views of contexts made when the pool started), is let go
#     and serves the next job;
#  2. the task's member, while the pool hands the sub-job out (the member handed out stops
#     before the set-up, the task's member is killed, the stopped one goes on): the grant is
#     called off once the member handed out made its communicator, and that member is handed
#     out again to the next job instead of waiting for the dead member for ever.
source ./_mpi.sh
source ./_stop_at_setup.sh
echo "pzem begin s1 1 = return; pzem get s1;" > sub.run
commands="proc _cytb10.dat; pzem begin j1 1 = proc sub.run; return notrees; pzem get j1;
pzem begin j2 2 = return; pzem get j2; zzz;"
echo "== case 1"
stop_at_setup 3 1:sub 1 "$commands"
echo "== case 2"
stop_at_setup 3 2 "2 1" "$commands"
