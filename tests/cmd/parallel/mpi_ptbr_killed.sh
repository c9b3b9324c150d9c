# Parallel TBR over MPI when a worker is gone: task 2 of three (a pool of three) is killed at
# its return, and the job is then started again to swap a random tree of 56 taxa. The pool
# member that served task 2 tells its sisters and the master that it died: task 0 counts it
# as done and ends the run with task 1, whose moves it took; the master lists the dead task.
source ./_mpi.sh
source ./_ptbr_check.sh
zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1; length;
pzem begin k1 3 = return; pzem wait k1;
system sh _kill_task_mpi.sh 2 ^
pzem again k1 /swap 0 = return text; pzem get k1; tchoose 1; length; zzz;" >job.txt
ptbr_killed_check job.txt
