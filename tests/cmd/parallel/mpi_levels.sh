# Over MPI a task begins a job of its own with the instructions it received ("..."), three
# levels deep: each level asks the master for a member of the pool of three, and each
# level's text comes back inside its master's.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat;
pzem begin j1 1 = quote level; system sh _step.sh ^ proc next.run; return text notrees;
pzem get j1; zzz;" | sed -n '/^Getting/,$p'
