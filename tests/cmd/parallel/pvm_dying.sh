# The dying-task cases of _dying_cases.sh over PVM (a daemon of the test's own, which says
# when a task no longer runs).
source ./_pvm.sh
setup="pzem pvm;"
signal_task() { echo "sh _kill_task_pvm.sh $1 3 $2"; }
dying_parts() { zem_pvm_parts "$@"; }
source ./_dying_cases.sh
