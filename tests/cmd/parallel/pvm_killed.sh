# A task of a PVM job (a daemon of the test's own) killed while it waits at its return
# command: "get" stores the other tasks' trees, saves them, and lists the dead task.
source ./_pvm.sh
# Task 1 of the job is the second task the daemon started (tasks are started in order).
cat >_kill_task.sh <<'EOS'
pids=$(grep -lzx "PVM_TMP=$PVM_TMP" /proc/[0-9]*/environ 2>/dev/null | while read -r f; do
    p=${f#/proc/}; p=${p%/environ}
    tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -q ' slaveproc $' && echo "$p"
done | sort -n)
kill -9 $(echo "$pids" | sed -n "$(($1 + 1))p") 2>/dev/null
EOS
zem_pvm "proc _cytb10.dat; pzem pvm; pzem begin j1 3 = mult=rep 1; return;
system sh _kill_task.sh 1 ^ pzem get j1; tsave *kept.tre; save; tsave/; zzz;"
cat kept.tre
