# A PVM task that waits for its data in vain (a daemon of the test's own): a parent of its own
# (_waiting_parent.c, built here against PVM's library) starts "zem slaveproc" and never sends
# the data. The task's clock runs 200 times faster (_slave_clock.c, preloaded into the task,
# which also notes its exit status and how many of those seconds it lived), so its waits are
# over in a few seconds. A parent that leaves at once is found gone at the task's first
# parent test, 180 seconds into the wait: status 255. With the parent still there but the
# daemon killed, the task ends with status 255 once 600 seconds have passed since its last
# parent test, and not before. First, the short-lived child of the processor count ("totcpus"
# with a host list starts "zem just_numprocs" there) answers with this machine's count (N).
source ./_pvm.sh
if ! command -v cc >/dev/null ||
    ! cc -shared -fPIC -o slave_clock.so _slave_clock.c -ldl 2>/dev/null ||
    ! cc -o waiting_parent _waiting_parent.c -lpvm3 2>/dev/null; then
    echo "skipped: no C compiler or no PVM headers"
    exit 77
fi
zem_pvm "proc _cytb10.dat; pzem pvm; report -; macro=; var: x; set x totcpus [ 0 ];
quote cpus 'x'; zzz;" | sed -n "s/^cpus $(nproc) *\$/cpus N/; /^cpus/p"
export SLAVE_EXIT_LOG=$PWD/exits.log
# In a sanitizer build the preloaded clock comes before the sanitizer's runtime, which would
# otherwise refuse to start.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# A task left waiting (when it fails to give up) is ended with the test: found by its id among
# the processes that carry this test's log name.
own_pids() { # $1 the program name, $2 the line its environment must hold
    for pid in $(pgrep -x "$1"); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "$2" && echo "$pid"
    done
}
end_tasks() {
    for pid in $(own_pids zem "SLAVE_EXIT_LOG=$SLAVE_EXIT_LOG"); do kill -9 "$pid"; done
}
trap 'end_tasks; pvm_halt' EXIT
# waiting MODE: the parent's mode; prints the task's status and the seconds it lived, in
# the ranges that matter
waiting() {
    rm -f exits.log parent.out
    LD_PRELOAD=$PWD/slave_clock.so PVM_EXPORT=ZEMTEST:LD_PRELOAD:SLAVE_EXIT_LOG:ASAN_OPTIONS \
        ./waiting_parent "$ZEM" "$1" >parent.out &
    parent=$!
    for _ in $(seq 1 100); do [ -s parent.out ] && break; sleep 0.1; done
    cat parent.out
}
task_end() { # $1 and $2: the range of seconds expected
    for _ in $(seq 1 200); do grep -q '^zem ' exits.log 2>/dev/null && break; sleep 0.1; done
    awk -v lo="$1" -v hi="$2" '$1 == "zem" {
        when = "after " $3 " seconds"
        if ($3 >= lo && $3 < hi) when = "after " lo " to " hi " seconds"
        printf "task status %d, %s\n", $2, when }' exits.log
}
echo "=== the parent leaves"
waiting leave
task_end 180 360
wait "$parent"
echo "=== the daemon is killed"
waiting stay
for pid in $(own_pids pvmd "PVM_TMP=$PVM_TMP"); do kill -9 "$pid"; done
# the daemon is gone: nothing left to halt
trap 'end_tasks; rm -rf "$PVM_TMP"' EXIT
task_end 600 2000
kill "$parent"
wait "$parent" 2>/dev/null
exit 0
