# The warning of dynamic links whose penalties break the triangle inequality, with a task
# (MPI, a pool of one member serving both jobs): a task that defines the link itself and
# searches gives the warning in the text it returns, and so does the next job of the same
# member (the warning is re-armed by the new definition); a link defined by the master is
# checked and repaired by the master when the job begins (its warning on the master), so the
# task receives repaired costs and has nothing to warn of.
source ./_mpi.sh
link="xlinks 0:1 [+3 1 0>1 ];"
zem_mpi 1 "xlinks=3; xread 2 6 A 00 B 01 C 10 D 11 E 01 F 10;
pzem begin j 1 = $link mult=rep 1; return notrees text; pzem get j;
pzem begin k 1 = $link mult=rep 1; return notrees text; pzem get k;
$link pzem begin m 1 = mult=rep 1; vlinks =; return notrees text; pzem get m; zzz;" |
    sed -n '/^P-ZEM: Spawned/p; /TEXT-BUFFER/p; /WARNING/,/To continue/p; /from.to/,/^ *3 /p'
