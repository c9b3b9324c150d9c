# The MPI lost-member cases shared by mpi_lost.sh and mpi_lost_readme.sh: how a task is
# signalled, how the master starts, and cases 4 (a member killed during a job) and 5 (another
# member killed between jobs).
setup=""
signal_task() { echo "sh _kill_task_mpi.sh $1 $2"; }
lost_master() { zem_mpi 3 "$1"; }
extra_cases=("pzem begin j4 3 = return; system sh _kill_member_mpi.sh 1 ^ pzem get j4;"
    "system sh _kill_member_mpi.sh 2 ^ pzem begin j5 2 = return; pzem begin j6 1 = return;
pzem get j6;")
