# The PVM daemon (the test's own) killed while the master waits in "pzem get" for a job of two
# tasks that search on: the tasks it can no longer reach are reported lost with the daemon,
# not as tasks that crashed, and the master goes on with its commands.
source ./_pvm.sh
# the daemon is gone: nothing left to halt
trap 'rm -rf "$PVM_TMP"' EXIT
(sleep 2; sh _kill_daemon_pvm.sh) &
zem_pvm "proc _sector_loconte56.dat; pzem pvm; pzem begin j1 2 = xmult=hits 1000 rep 3; return;
pzem get j1; quote still running; zzz;" | sed -n '/^Got results/,$p'
wait
