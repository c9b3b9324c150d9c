# A task under MPI (a pool of one with the master under mpiexec) returns a text buffer of
# 3,000 lines of one character: the results message is sized for what each line costs, so
# all of them arrive.
source ./_mpi.sh
zem_mpi 1 "proc _cytb10.dat;
pzem begin j1 1 = macro=; loop 1 3000 quote x; stop; return text notrees; pzem get j1; zzz;" |
    grep -c '^   x$'
