# Jobs under positive and negative groups and a tree constraint together, over MPI (a pool
# of three): what _constraint_jobs.sh says of parallel TBR and of a task's search.
source ./_mpi.sh
source ./_constraint_jobs.sh
mpi_constraint_run() { zem_mpi 3 "$1"; }
constraint_jobs mpi_constraint_run
