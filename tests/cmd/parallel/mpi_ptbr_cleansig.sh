# "cleansig" after an aborted parallel TBR, over MPI (a pool of three): task 2 is stopped
# (SIGSTOP) at its return, the job is started again to swap a tree (task 0 then waits for the
# silent task, with no give-up time for ever: a stopped task is not gone) and stopped by the
# master; started again with "pzem cleansig", each task drains the messages its sisters left
# (their number depends on timing) instead of the job reports, which a task that runs no jobs
# does not have. The master gives the stopped task up after its own time-out (its member ends
# it when the job is released).
source ./_mpi.sh
source ./_ptbr_check.sh
zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1;
pzem begin k1 3 = return; pzem wait k1; pzem timeout 2;
system sh _kill_task_mpi.sh 2 STOP ^
pzem again k1 /swap 0 = return; system sleep 3 ^ pzem stop k1;
pzem again k1 = pzem cleansig [1]; return text; pzem get k1; zzz;" |
    sed -n '/^Getting results/,$p' | by_task | sed -E 's/score [0-9]+/score N/; s/cleaned [0-9]+ signals/cleaned N signals/'
