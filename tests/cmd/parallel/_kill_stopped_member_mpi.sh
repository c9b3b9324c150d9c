# Waits (up to a minute) for the pool member of world rank $1 of this test's MPI run to stop
# itself (ZEM_POOL_STOP_AT_SETUP) and kills it; with a second rank, kills the member of that
# rank instead and lets the stopped one go on. A member is the process that serves tasks, not
# its guard (the launcher's child), chosen as _kill_member_mpi.sh chooses it.
member() {
    for p in $(pgrep -f ' mpi_slaveproc$'); do
        f=/proc/$p/environ
        grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$1" "$f" &&
            ! grep -qz '^ZEM_POOL_FD=' "$f" || continue
        parent=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null)
        [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = hydra_pmi_proxy ] || echo "$p"
    done
}
tries=0
while [ $tries -lt 1200 ]; do
    p=$(member "$1")
    if [ -n "$p" ] && [ "$(awk '{ print $3 }' "/proc/$p/stat" 2>/dev/null)" = T ]; then
        if [ -z "${2:-}" ]; then
            kill -9 "$p"
        else
            other=$(member "$2")
            [ -n "$other" ] && kill -9 "$other"
            # (Gone first: the master finds it dead before the stopped member goes on.)
            while [ -n "$other" ] && [ -d "/proc/$other" ] &&
                [ "$(awk '{ print $3 }' "/proc/$other/stat" 2>/dev/null)" != Z ]; do
                sleep 0.05
            done
            sleep 0.5
            kill -CONT "$p"
        fi
        exit 0
    fi
    sleep 0.05
    tries=$((tries + 1))
done
