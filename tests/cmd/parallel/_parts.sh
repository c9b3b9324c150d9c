# Sourced by _pvm.sh and _mpi.sh. zem_parts RUN SETUP PART...: one master per part, all at once,
# each started by "RUN COMMANDS", so that their waits for the tasks' polls overlap; each runs
# SETUP (the data and the job its part needs), the first with the log open, the others
# silently, then its part; their outputs follow in the order of the parts, host names as HOST.
# Each part's processes carry a mark of their own (ZEMTEST with the part's number), so that
# a helper that signals a task finds the task of its own part.
zem_parts() {
    local run=$1 setup=$2 k=0 i part
    shift 2
    for part in "$@"; do
        if [ $k -eq 0 ]; then part="log stdout; $setup $part"; else part="$setup log stdout; $part"; fi
        ZEMTEST="${ZEMTEST:-parts}-$k" "$run" "$part" >"part$k.txt" &
        k=$((k + 1))
    done
    wait
    for ((i = 0; i < k; i++)); do cat "part$i.txt"; done | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
