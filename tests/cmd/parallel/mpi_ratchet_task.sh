# The ratchet run by a task of an MPI job gives what the master's own ratchet gives with the
# same seed and commands (_ratchet_task.sh): the same summaries, weights put back and trees,
# under equal and implied weighting, with fusing, autoconstrained iterations, the traditional
# ratchet, a stopping score, landmarks, and extended implied weighting. A task stopped in the
# middle of its ratchet ends it as interrupted, with the user's weights back and trees of the
# score it reports.
source ./_mpi.sh
source ./_ratchet_task.sh
mpi_pool=1
ratchet_task_run zem_mpi_master
ratchet_task_report
ratchet_task_stop zem_mpi_master
