# The lost-task cases of _lost_cases.sh over MPI (the master and a pool of three under
# mpiexec; a task is lost when its member saw it die), and one more:
#  4. a pool member killed (the process that serves task 1; the time-out of case 3 still set):
#     the master finds the member gone, says so, lists its task dead and keeps the other tasks'
#     trees;
#  5. another member killed between jobs: the next "begin" finds it gone, says so and fails
#     for want of members (two tasks asked, one member left), and a job of one task runs on
#     the member left.
# mpi_lost_readme.sh runs cases 4 and 5 under the README's launch form.
source ./_mpi.sh
setup=""
signal_task() { echo "sh _kill_task_mpi.sh $1 $2"; }
lost_master() { zem_mpi 3 "$1"; }
extra_cases=("pzem begin j4 3 = return; system sh _kill_member_mpi.sh 1 ^ pzem get j4;"
    "system sh _kill_member_mpi.sh 2 ^ pzem begin j5 2 = return; pzem begin j6 1 = return;
pzem get j6;")
source ./_lost_cases.sh
