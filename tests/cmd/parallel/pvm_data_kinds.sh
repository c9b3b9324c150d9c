# The job data over PVM (a daemon of the test's own) hold the master's data whole: for each
# kind of data and setting (_kinds.sh), a task of a job prints what its master prints of the
# same trees, and a sector task gives the whole tree the score its master finds.
source ./_pvm.sh
source ./_kinds.sh
kinds_run zem_pvm_master "pzem pvm;"
sector_run zem_pvm_master "pzem pvm;"
wait
kinds_report
sector_report
