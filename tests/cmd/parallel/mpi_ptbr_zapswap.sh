# A task's share of TBR ("bbreak: zapswap"), over MPI (a pool of two): each task of a job of
# two swaps the same random tree of ten taxa clipping only its own nodes (task 0 the even
# ones, task 1 the odd ones: fewer rearrangements than a whole swap), both reaching 1006, the
# shortest length; "zapswap" outside a task is refused (cmd.search.bbreak_options).
source ./_mpi.sh
source ./_ptbr_check.sh
zem_mpi 2 "proc _cytb10.dat; hold 20; rseed 1; randtrees 1; length;
pzem begin z1 2 = bbreak: zapswap; bbreak=nomulpars; return text; pzem get z1; length;
keep 1; bbreak=nomulpars; zzz;" | sed -n '/^Getting results/,$p' | by_task
