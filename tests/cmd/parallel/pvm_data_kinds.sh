# The job data over PVM (a daemon of the test's own) hold the master's data whole: for each
# kind of data and setting (_kinds.sh), a task of a job prints what its master prints of the
# same trees.
source ./_pvm.sh
source ./_kinds.sh
kinds_run zem_pvm_master "pzem pvm;"
sector_run zem_pvm_master "pzem pvm;"
