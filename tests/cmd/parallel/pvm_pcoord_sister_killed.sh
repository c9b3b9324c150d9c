# The kills of _pcoord_kill_cases.sh over PVM (a daemon of the test's own, asked once a second
# whether a task still runs).
source ./_pvm.sh
setup="pzem pvm;"
kill_task() { echo "sh _kill_task_pvm.sh $1 $2"; }
kill_parts() { zem_pvm_parts "$@"; }
source ./_pcoord_kill_cases.sh
