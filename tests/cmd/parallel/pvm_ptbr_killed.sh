# Parallel TBR over PVM when a worker is gone: task 2 of three is killed at its return, and the
# job is then started again to swap a random tree of 56 taxa. Task 0 waits for the lost
# task's end of share; after the give-up time (2 s, set in the tasks by their first
# instructions) it finds the task gone, counts it as done and ends the run with task 1, whose
# moves it took; the master notes the dead task.
source ./_pvm.sh
source ./_ptbr_check.sh
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 20; rseed 3; randtrees 1; length;
pzem begin k1 3 = pzem timeout 2; return; pzem wait k1;
system sh _kill_task_pvm.sh 2 3 ^
pzem again k1 /swap 0 = return text; pzem get k1; tchoose 1; length; zzz;" >job.txt
ptbr_killed_check job.txt
