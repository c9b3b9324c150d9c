# Sends signal $2 (KILL when none is given) to task $1 of the first MPI job of this test: the
# task the member of world rank $1 + 1 started (marked by the test's ZEMTEST and by the
# relay's socket in its environment).
# The pool member may not have started the task's process yet (on a busy machine it takes a
# while): look again for up to ten seconds.
tries=0
while :; do
    for p in $(pgrep -f ' mpi_slaveproc$'); do
        f=/proc/$p/environ
        grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$(($1 + 1))" "$f" &&
            grep -qz '^ZEM_POOL_FD=' "$f" && kill -"${2:-KILL}" "$p" && exit 0
    done
    [ $tries -lt 100 ] || exit 0
    sleep 0.1
    tries=$((tries + 1))
done
