# The members of an MPI pool (three, under mpiexec with the master) start each job from a new
# process: after a job of one task is collected, a job of two tasks finds its members back in
# the pool; "reset" numbers the next job 0 again, and jobs still running when the master
# quits end with it.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 1 / notrees = return notrees; pzem get j1;
pzem begin j2 2 / notrees = quote second job; return notrees text; pzem status; pzem get j2;
pzem reset; pzem begin j3 3 / notrees = return notrees; pzem status; zzz;"
# Ten jobs of all three members, each begun as soon as the one before is collected: every
# member is back in the pool in time (its messages of a job's end, read in any order, never
# leave a free member counted as still returning).
jobs=""
for i in 1 2 3 4 5 6 7 8 9 10; do
    jobs="$jobs pzem begin k$i 3 / notrees = return notrees; pzem get k$i;"
done
zem_mpi 3 "proc _cytb10.dat; $jobs zzz;" | grep -E "^Got results|spawn"
