# The kills of _pcoord_kill_cases.sh over MPI (each master with a pool of six under mpiexec):
# the pool member of a killed task tells the master and the task's sisters that it died.
source ./_mpi.sh
setup=""
kill_task() { echo "sh _kill_task_mpi.sh $1"; }
kill_parts() { zem_mpi_parts 6 "$@"; }
source ./_pcoord_kill_cases.sh
