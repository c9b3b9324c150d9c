# The lost pool members of mpi_lost.sh (cases 4 and 5) under the README's launch form, whose
# launcher, at the first death, ends the guards of every process of the run and tells nobody:
# the master still finds each member gone, says so, lists the task of the first dead and runs
# the last job on the member left, and the run ends.
source ./_mpi.sh
mpi_launch=()
source ./_mpi_member_cases.sh
extra_only=1
source ./_lost_cases.sh
