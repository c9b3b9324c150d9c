# Sends signal $3 (KILL when none is given) to task $1 of the newest PVM job of $2 tasks of
# this test's master (the tasks of its daemon that carry its ZEMTEST): the daemon starts a
# job's tasks in order (tasks of an earlier run may still be ending).
pids=$(for p in $(pgrep -f ' slaveproc$'); do
    f=/proc/$p/environ
    grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PVM_TMP=$PVM_TMP" "$f" && echo "$p"
done | sort -n | tail -n "$2")
kill -"${3:-KILL}" $(echo "$pids" | sed -n "$(($1 + 1))p") 2>/dev/null
