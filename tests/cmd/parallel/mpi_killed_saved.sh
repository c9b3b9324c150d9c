# A task of an MPI job (a pool of three members with the master under mpiexec) killed while
# it waits at its return command: the automatic save when the master quits with the job still
# running writes the master's tree and, after the parallel time-out, those of the living tasks.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; mult=rep 1; pzem timeout 2; tsave ! 1 auto;
pzem begin j1 3 = mult=rep 1; return; system sh _kill_task_mpi.sh 1 ^ system sleep 1.2 ^ zzz;" |
    sed -n '/^P-ZEM: Spawned/,$p'
# The file: the master's trees, then one block for each task that answered, in any order.
sed -n "1p;3p;/^'j1_/p" auto-1 | sort
