# Sends signal $3 (KILL when none is given) to task $1 of the newest PVM job of $2 tasks on
# this test's own daemon (tasks of an earlier job may still be ending). A task that was
# stopped is let go (CONT) by the process number kept when it was stopped: by then the job's
# other tasks may have ended, and the order no longer names it.
if [ "${3:-KILL}" = CONT ] && [ -s .stopped_task ]; then
    kill -CONT $(cat .stopped_task) 2>/dev/null
    rm -f .stopped_task
    exit 0
fi
# The job's tasks as the daemon numbers them: its console lists every task with its task id,
# its parent's and its process number. This script's master is the nearest of its ancestors
# the daemon lists (other masters may share the daemon); its tasks are taken by task id
# (hexadecimal without leading zeros: by length, then as text), the newest $2 of them. The
# daemon has them all once "pzem begin" is back, and the master numbers its tasks in the
# order of their ids. (The order the processes started, or their process numbers, does not
# give it: a task forked first may show its program later.)
tasks() {
    local list p master=""
    list=$(echo "ps -al" | timeout 10 pvm 2>/dev/null |
        awk '$2 ~ /^[0-9a-f]+$/ && $4 ~ /^[0-9]+$/ { print $2, $3, $4 }')
    p=$$
    while [ "$p" -gt 1 ] && [ -z "$master" ]; do
        master=$(echo "$list" | awk -v p="$p" '$3 == p { print $1 }')
        p=$(cut -d' ' -f4 "/proc/$p/stat" 2>/dev/null || echo 1)
    done
    [ -n "$master" ] || return 0
    echo "$list" | awk -v m="$master" '$2 == m { print length($1), $1, $3 }' |
        sort -k1,1n -k2,2 | cut -d' ' -f3 | tail -n "$2"
}
pids=$(tasks "$@")
pid=$(echo "$pids" | sed -n "$(($1 + 1))p")
[ "${3:-KILL}" = STOP ] && echo "$pid" >.stopped_task
kill -"${3:-KILL}" $pid 2>/dev/null
