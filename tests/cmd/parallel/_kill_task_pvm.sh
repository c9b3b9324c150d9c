# Kills task $1 of the newest PVM job of $2 tasks of this test (its daemon's PVM_TMP marks
# them): the daemon starts a job's tasks in order (tasks of an earlier run may still be ending).
pids=$(grep -lzx "PVM_TMP=$PVM_TMP" /proc/[0-9]*/environ 2>/dev/null | while read -r f; do
    p=${f#/proc/}; p=${p%/environ}
    tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -q ' slaveproc $' && echo "$p"
done | sort -n | tail -n "$2")
kill -9 $(echo "$pids" | sed -n "$(($1 + 1))p") 2>/dev/null
