# A task of an MPI job (a pool of three members with the master under mpiexec) killed while
# it waits at its return command: after the parallel time-out "get" gives it up, stores the
# other tasks' trees and saves them; the launcher's status is not what the test reads. The
# time-out is set once the tasks have their data, which they take as slowly as the machine is.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 3 = mult=rep 1; return; pzem timeout 1;
system sh _kill_task_mpi.sh 1 ^ pzem get j1; tsave *kept.tre; save; tsave/; zzz;"
cat kept.tre
