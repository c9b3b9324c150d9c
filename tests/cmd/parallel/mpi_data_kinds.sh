# The job data over MPI hold the master's data whole: for each kind of data and setting
# (_kinds.sh), a task of a job prints what its master prints of the same trees, and a sector
# task gives the whole tree the score its master finds.
source ./_mpi.sh
source ./_kinds.sh
mpi_pool=1
kinds_run zem_mpi_master
sector_run zem_mpi_master
wait
kinds_report
sector_report
