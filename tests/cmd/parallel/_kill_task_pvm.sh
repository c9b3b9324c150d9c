# Sends signal $3 (KILL when none is given) to task $1 of the newest PVM job of $2 tasks of
# this test's master (the tasks of its daemon that carry its ZEMTEST): the daemon starts a
# job's tasks in order (tasks of an earlier run may still be ending). A task that was stopped
# is let go (CONT) by the process number kept when it was stopped: by then the job's other
# tasks may have ended, and the order no longer names it.
if [ "${3:-KILL}" = CONT ] && [ -s .stopped_task ]; then
    kill -CONT $(cat .stopped_task) 2>/dev/null
    rm -f .stopped_task
    exit 0
fi
# In the order they were started: by start time (clock ticks), then by process number within
# a tick (process numbers alone wrap around on a busy machine).
tasks() {
    for p in $(pgrep -f ' slaveproc$'); do
        f=/proc/$p/environ
        grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PVM_TMP=$PVM_TMP" "$f" &&
            echo "$(cut -d' ' -f22 /proc/$p/stat 2>/dev/null) $p"
    done | sort -n -k1,1 -k2,2 | cut -d' ' -f2 | tail -n "$2"
}
# The daemon may not have started every task of the job yet (on a busy machine it takes a
# while): look again for up to ten seconds until task $1 is there.
pids=$(tasks "$@")
tries=0
while [ "$(echo "$pids" | grep -c .)" -le "$1" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
    pids=$(tasks "$@")
done
pid=$(echo "$pids" | sed -n "$(($1 + 1))p")
[ "${3:-KILL}" = STOP ] && echo "$pid" >.stopped_task
kill -"${3:-KILL}" $pid 2>/dev/null
