# "macseed" in a task: a seed given in the task's instructions is set and reported, but 0 (a
# seed from the clock) is refused there, so that a task's random lists can be repeated; the
# task then ends its job with the error and the master goes on.
source ./_mpi.sh
zem_mpi 1 "proc _cytb10.dat;
pzem begin j 1 = macseed 5; macseed 0; quote AFTER; return text; pzem get j;
quote the master goes on; zzz;" |
    grep -a "seed\|^   AFTER\|OCCURED\|Got results\|goes on"
