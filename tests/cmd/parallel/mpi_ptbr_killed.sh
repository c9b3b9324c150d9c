# Parallel TBR over MPI when a worker is gone: task 2 of three (a pool of three) is killed at
# its return, and the job is then started again to swap a random tree of 56 taxa. MPI cannot
# tell a lost task from a busy one that is quiet, so task 0 never counts a worker as done
# without its end of share: the run cannot end, whatever the timing, and the master gives the
# whole job up after its time-out (2 s) and has its tasks ended; no tree is reported as the
# result of a run that could not finish.
source ./_mpi.sh
source ./_ptbr_check.sh
zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1; length;
pzem begin k1 3 = pzem timeout 2; return; pzem wait k1; pzem timeout 2;
system sh _kill_task_mpi.sh 2 ^
pzem again k1 /swap 0 = return text; pzem get k1; tchoose 1; length; zzz;" >job.txt
ptbr_killed_check job.txt | head -2
echo "runs reported: $(grep -c 'Parallel TBR-swapper, score' job.txt)"
