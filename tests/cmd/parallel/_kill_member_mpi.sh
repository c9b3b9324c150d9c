# Kills the pool member of world rank $1 + 1 of this test's MPI run: the process that serves
# its task (not the guard the launcher started, which is its parent and waits for it).
pids=""
for p in $(pgrep -f ' mpi_slaveproc$'); do
    f=/proc/$p/environ
    grep -qzx "ZEMTEST=$ZEMTEST" "$f" 2>/dev/null && grep -qzx "PMI_RANK=$(($1 + 1))" "$f" &&
        ! grep -qz '^ZEM_POOL_FD=' "$f" && pids="$pids $p"
done
for p in $pids; do
    parent=$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null)
    case " $pids " in *" $parent "*) kill -9 "$p" ;; esac
done
