# Kills the pool member of world rank $1 + 1 of this test's MPI run: the process that serves
# its task, not its guard (the launcher's child, whose child the member is until the launcher
# ends the guards, as it does under the README's launch form when a process of the run died),
# and waits until it is gone, so that the master's next command finds it dead.
victim=""
for p in $(pgrep -f ' mpi_slaveproc$'); do
    f=/proc/$p/environ
    grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$(($1 + 1))" "$f" &&
        ! grep -qz '^ZEM_POOL_FD=' "$f" || continue
    parent=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null)
    [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = hydra_pmi_proxy ] || victim=$p
done
[ -n "$victim" ] || exit 0
kill -9 "$victim"
# Gone: no longer listed, or a zombie (its sockets closed).
tries=0
while [ $tries -lt 200 ]; do
    case "$(awk '{ print $3 }' "/proc/$victim/stat" 2>/dev/null)" in "" | Z | X) exit 0 ;; esac
    sleep 0.05
    tries=$((tries + 1))
done
