# The job data over MPI hold the master's data whole: for each kind of data and setting
# (_kinds.sh), a task of a job prints what its master prints of the same trees.
source ./_mpi.sh
source ./_kinds.sh
mpi_pool=1
kinds_run zem_mpi_master
sector_run zem_mpi_master
