# A task of an MPI job (a pool of three members with the master under mpiexec) killed while
# it waits at its return command: its pool member tells the master, and "get" lists it dead at
# once, stores the other tasks' trees and saves them; the launcher's status is not what the
# test reads.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 3 = mult=rep 1; return;
system sh _kill_task_mpi.sh 1 ^ pzem get j1; tsave *kept.tre; save; tsave/; zzz;"
cat kept.tre
