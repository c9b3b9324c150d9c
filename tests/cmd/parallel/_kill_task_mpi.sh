# Sends signal $2 (KILL when none is given) to task $1 of the first MPI job of this test: the
# task the member of world rank $1 + 1 started (marked by the test's ZEMTEST and by the
# relay's socket in its environment).
for p in $(pgrep -f ' mpi_slaveproc$'); do
    f=/proc/$p/environ
    grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$(($1 + 1))" "$f" &&
        grep -qz '^ZEM_POOL_FD=' "$f" && kill -"${2:-KILL}" "$p"
done
