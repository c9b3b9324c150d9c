# The dying-task cases of _dying_cases.sh over MPI (each master with a pool of three under
# mpiexec): the pool member of a killed task tells the master and the task's sisters that it
# died.
source ./_mpi.sh
setup=""
signal_task() { echo "sh _kill_task_mpi.sh $1 $2"; }
dying_parts() { zem_mpi_parts 3 "$@"; }
source ./_dying_cases.sh
