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
source ./_mpi_member_cases.sh
source ./_lost_cases.sh
