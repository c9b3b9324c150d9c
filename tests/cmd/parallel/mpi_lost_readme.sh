# The lost pool members of mpi_lost.sh (cases 4 and 5) under the README's launch form, whose
# launcher, at the first death, ends the guards of every process of the run and tells nobody:
# the master still finds each member gone, says so, lists the task of the first dead and runs
# the last job on the member left, and the run ends.
source ./_mpi.sh
mpi_launch=()
setup=""
signal_task() { echo "sh _kill_task_mpi.sh $1 $2"; }
lost_master() { zem_mpi 3 "$1"; }
extra_cases=("pzem begin j4 3 = return; system sh _kill_member_mpi.sh 1 ^ pzem get j4;"
    "system sh _kill_member_mpi.sh 2 ^ pzem begin j5 2 = return; pzem begin j6 1 = return;
pzem get j6;")
extra_only=1
source ./_lost_cases.sh
