# The ratchet run by a task of a PVM job (a daemon of the test's own) gives what the master's
# own ratchet gives with the same seed and commands (_ratchet_task.sh), and a task stopped in
# the middle of its ratchet ends it as interrupted, with the user's weights back and trees of
# the score it reports.
source ./_pvm.sh
source ./_ratchet_task.sh
ratchet_task_run zem_pvm_master "pzem pvm;"
ratchet_task_report
ratchet_task_stop zem_pvm_master "pzem pvm;"
