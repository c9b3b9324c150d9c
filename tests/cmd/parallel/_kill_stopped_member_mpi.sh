# Waits (up to a minute) for the pool member of world rank $1 of this test's MPI run to stop
# itself (ZEM_POOL_STOP_AT_SETUP) and kills it: the process that serves tasks, not its guard
# (the launcher's child), chosen as _kill_member_mpi.sh chooses it.
tries=0
while [ $tries -lt 1200 ]; do
    for p in $(pgrep -f ' mpi_slaveproc$'); do
        f=/proc/$p/environ
        grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$1" "$f" &&
            ! grep -qz '^ZEM_POOL_FD=' "$f" || continue
        parent=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null)
        [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = hydra_pmi_proxy ] && continue
        if [ "$(awk '{ print $3 }' "/proc/$p/stat" 2>/dev/null)" = T ]; then
            kill -9 "$p"
            exit 0
        fi
    done
    sleep 0.05
    tries=$((tries + 1))
done
