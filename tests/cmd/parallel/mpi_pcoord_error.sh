# Coordinated searches ("pcoord" 1, 2 and 4) whose tasks stop with an error, under MPI (the
# master and a pool of three under mpiexec): _pcoord_error_cases.sh.
source ./_mpi.sh
pcoord_setup=""
pcoord_master() { zem_mpi 3 "$1"; }
source ./_pcoord_error_cases.sh
