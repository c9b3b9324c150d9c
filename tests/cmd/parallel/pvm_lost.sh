# The lost-task cases of _lost_cases.sh over PVM (a daemon of the test's own; a task is lost
# when its daemon says that it no longer runs).
source ./_pvm.sh
setup="pzem pvm;"
signal_task() { echo "sh _kill_task_pvm.sh $1 3 $2"; }
lost_master() { zem_pvm "$1"; }
extra_cases=()
source ./_lost_cases.sh
