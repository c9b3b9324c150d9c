# A master with no pool: "begin" asks MPI itself to start the tasks, after the notice about
# the missing hostfile; MPI has no processes to give here, so the job is refused, with MPI's
# cause and how a master is started with a pool of tasks, and none is entered. Started
# without a launcher, and plainly by the launcher (one process, no pool beside it).
source ./_mpi.sh
cmds="log stdout; proc _cytb10.dat; pzem begin j1 2 = return; quote not reached; zzz;"
"$ZEM" bground "$cmds" </dev/null | sed -n '/^P-ZEM/,$p'
echo "status ${PIPESTATUS[0]}"
timeout 60 mpiexec -n 1 "$ZEM" bground "$cmds" </dev/null 2>/dev/null | sed -n '/^P-ZEM/,$p'
