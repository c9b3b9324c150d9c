# A pool of two members under mpiexec: a job of three tasks finds too few members (the
# warning, and no job is entered); a job of two takes both, and a third job then finds none
# free and is refused.
source ./_mpi.sh
zem_mpi 2 "proc _cytb10.dat; pzem begin j1 3 = return; pzem status; pzem begin j2 2 = return;
pzem status; pzem begin j3 1 = return; quote not reached; zzz;" | sed -n '/^P-ZEM/,$p'
