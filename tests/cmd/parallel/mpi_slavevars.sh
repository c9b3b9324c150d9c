# User variables and job queries over MPI (the master and a pool of two started by mpiexec;
# each task i holds x = 7 + 8i and tag 3 + i): slaveget into one slice per task, summed, and
# from a variable no task has (status 0 from each task: "syntax error" and -1 in its slice);
# slaveset of a quoted value of the master to task 1, and of a text left open ("x 3 +") to
# task 0, which fails there (task 0 keeps its value and still answers); then queries the tasks
# answer (trees of task 1, the sum of the tags, the tasks at tag 4 or above, the tasks at their
# return).
# The cases run in three masters at once, each with a pool and a job of its own, so that their
# waits for the tasks' polls overlap.
source ./_mpi.sh
zem_mpi_parts 2 "proc _cytb10.dat; macro=; hold 20; report -; var: k s m[2] e[2] a b c d;
pzem begin j1 2 = var: v x t; set v slavenum; set x 7+(8*\"v\"); set t 3+\"v\"; tagset \"t\"; return;
pzem wait j1;" "
slaveget [j1] m x; quote slices 'm[0]' 'm[1]'; slaveget [j1] s + x; quote plus 's';
pzem kill j1; zzz;" "
slaveget [j1] e nosuch; quote 'e[0]' 'e[1]';
set k 40; slaveset [j1 1] x 'k' ; slaveset [j1 0] x 3 + ; slaveget [j1] m x; quote 'm[0]' 'm[1]';
pzem kill j1; zzz;" "
set a numtrees[j1 1]; set b tagsum[j1]; set c attag[4 j1]; set d tasksleft[j1];
quote trees of 1: 'a' tags 'b' at 4 'c' left 'd';
pzem kill j1; zzz;" | awk '/syntax error in task/ { b = b $0 "\n"; next }
    { if (b != "") { printf "%s", b | "sort"; close("sort"); b = "" } print }' |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
