# A task of a PVM job (a daemon of the test's own) killed while it waits at its return
# command loses none of the other tasks' trees: "get" stores them (saved to a file) and lists
# the dead task; and the automatic save when the master quits with the job still running
# writes the master's tree and those of the living tasks, without waiting for the dead one.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; pzem begin j1 3 = mult=rep 1; return;
system sh _kill_task_pvm.sh 1 3 ^ pzem get j1; tsave *kept.tre; save; tsave/; zzz;"
cat kept.tre
zem_pvm "proc _cytb10.dat; pzem pvm; mult=rep 1; tsave ! 1 auto; pzem begin j1 3 = mult=rep 1; return;
system sh _kill_task_pvm.sh 1 3 ^ system sleep 1.2 ^ zzz;" | sed -n '/^P-ZEM: Spawned/,$p'
# The file: the master's trees, then one block for each task that answered, in any order.
sed -n "1p;3p;/^'j1_/p" auto-1 | sort
