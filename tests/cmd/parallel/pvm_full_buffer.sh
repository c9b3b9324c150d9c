# Over PVM (a daemon of the test's own) two jobs collected by one "get" find a tree buffer
# of three trees, one of them the master's own: the buffer does not grow for two jobs, the
# trees that do not fit are dropped with a note, and the master's tree stays as it was.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; hold 3; mult=rep 1 hold 1; tsave *before.tre; save; tsave/;
pzem begin j1 1 / notrees = mult=wagner rep 3 keepall hold 3; return;
pzem begin j2 1 / notrees = mult=wagner rep 3 keepall hold 3; return;
pzem get j1 j2; tsave *after.tre; save; tsave/; zzz;" | sed -n '/^P-ZEM: Spawned/,$p'
sed -n 2p before.tre
sed -n 2p after.tre
