# The job data over MPI (the master and a pool of one task under mpiexec): what the task
# prints of the data it received equals what its master prints of its own, for a data set of
# 16 states (two bytes a cell) with character names, taxon and character groups and
# character settings, and for a data set of four taxa and no characters; the one member of
# the pool serves both jobs, one after the other.
source ./_mpi.sh
zem_mpi 1 "proc _sixteen.dat; quote MASTER; xread*; ccode; agroup; xgroup; cnames;
pzem begin j2 1 / notrees = quote TASK; xread*; ccode; agroup; xgroup; cnames; return notrees text;
pzem get j2; xwipe; nstates 8; proc _nochars.dat; xread*;
pzem begin j3 1 = xread*; return notrees text; pzem get j3; zzz;" |
    sed -n '/^MASTER/,/^Char. 3/p;/^   TASK/,/^   Char. 3/p;/^.no characters/,$p'
