# The master of an MPI run (a pool of one member) killed while its job's task runs, as a batch
# system's time limit kills it: by KILL or TERM sent to the master itself, or TERM sent to the
# process the launcher started for it (its guard, which passes it on). Under the tests' launch
# form and the README's (the launcher's clean-up on), the pool member and its task find their
# master gone and end, and so does mpiexec, nothing of the run left behind. The cases run side
# by side, each its own run marked by its own ZEMTEST; each waits for a condition with a short
# poll and a limit, and says what it found.
source ./_mpi.sh
marker=$ZEMTEST
# The processes of the case's run, marked by ZEMTEST: ZEM's (its path on their command line),
# the launcher and its proxies.
run_pids() {
    local p
    for p in $(pgrep -f -- "$ZEM") $(pgrep -x mpiexec) $(pgrep -x hydra_pmi_proxy); do
        grep -qzx "ZEMTEST=$ZEMTEST" "/proc/$p/environ" 2>/dev/null && echo "$p"
    done
}
# The processes that serve tasks (the relay's socket in their environment).
task_pids() {
    for p in $(pgrep -f -- ' mpi_slaveproc$'); do
        grep -qzx "ZEMTEST=$ZEMTEST" "/proc/$p/environ" 2>/dev/null &&
            grep -qz '^ZEM_POOL_FD=' "/proc/$p/environ" && echo "$p"
    done
}
# victim_pid master|guard: the master, or its guard (whose parent is the launcher's proxy).
victim_pid() {
    local p parent comm
    for p in $(pgrep -f -- ' bground '); do
        grep -qzx "ZEMTEST=$ZEMTEST" "/proc/$p/environ" 2>/dev/null || continue
        read -r _ _ _ parent _ <"/proc/$p/stat"
        read -r comm <"/proc/$parent/comm"
        if [ "$comm" = hydra_pmi_proxy ]; then
            [ "$1" = guard ] && echo "$p"
        else
            [ "$1" = master ] && echo "$p"
        fi
    done
}
# wait_for LIMIT CONDITION...: polls the condition every 0.1 s for up to LIMIT seconds.
wait_for() {
    local limit=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $limit ] || return 1
        sleep 0.1
    done
}
a_task() { [ -n "$(task_pids)" ]; }
launcher_gone() { ! kill -0 "$launcher" 2>/dev/null; }
nothing_left() { [ -z "$(run_pids)" ]; }
# The task runs about twenty seconds of short sleeps: far longer than a case should last.
busy="macro=; loop 1 400 system sleep 0.05 ^ stop"
# run_case N FORM VICTIM SIGNAL: one run, its finding in the file case.N.
run_case() {
    export ZEMTEST=$marker-$1
    mpi_launch=(-disable-auto-cleanup)
    [ "$2" = README ] && mpi_launch=()
    mpi_pool=1
    zem_mpi_master "proc _cytb10.dat; pzem begin j1 1 = $busy return; pzem wait j1; zzz;" \
        >/dev/null 2>&1 &
    launcher=$!
    result="mpiexec ended, nothing left"
    if ! wait_for 120 a_task; then
        result="the task did not start"
    else
        kill -"$4" $(victim_pid "$3")
        if ! wait_for 60 launcher_gone; then
            result="mpiexec did not end"
        elif ! wait_for 20 nothing_left; then
            result="left behind: $(for p in $(run_pids); do cat "/proc/$p/comm"; done | sort | uniq -c | xargs)"
        fi
    fi
    echo "$2 form, $3 killed by $4: $result" >"case.$1"
    # Whatever is left is ended here, by its process id.
    for p in $(run_pids); do kill -9 "$p" 2>/dev/null; done
    wait
}
cases=("tests master KILL" "tests master TERM" "tests guard TERM"
    "README master KILL" "README master TERM" "README guard TERM")
for ((k = 0; k < ${#cases[@]}; k++)); do
    run_case $k ${cases[k]} &
done
wait
for ((k = 0; k < ${#cases[@]}; k++)); do cat "case.$k"; done
