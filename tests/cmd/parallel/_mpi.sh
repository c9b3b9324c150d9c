# Sourced by the MPI tests: ZEM as the master of a pool of tasks started with it by mpiexec
# on this host; the launcher ends them with the master. ZEMTEST marks this test's processes.
export ZEMTEST=$$-$RANDOM
# The transport layer under MPICH prints its own warnings on the standard output when the
# machine is busy ("UCX WARN unexpected tag-receive descriptor"): only its errors are wanted.
export UCX_LOG_LEVEL=error
# The host's name in the output (and the blanks that pad it) is shown as HOST.
host_pattern=$(hostname | sed 's/[.]/[.]/g')
# zem_mpi N COMMANDS: a pool of N members; the commands after "log stdout;"
zem_mpi() {
    timeout 60 mpiexec -disable-auto-cleanup -n 1 "$ZEM" bground "log stdout; $2" : \
        -n "$1" "$ZEM" mpi_slaveproc </dev/null | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
# zem_mpi_parts N SETUP PART...: one master with its own pool of N members per part, all at
# once, so that their waits for the tasks' polls overlap; each runs SETUP (the data and the job
# its part needs), the first with the log open, the others silently, then its part; their
# outputs follow in the order of the parts, host names as HOST.
zem_mpi_parts() {
    local n=$1 setup=$2 k=0 i part
    shift 2
    for part in "$@"; do
        if [ $k -eq 0 ]; then part="log stdout; $setup $part"; else part="$setup log stdout; $part"; fi
        timeout 60 mpiexec -disable-auto-cleanup -n 1 "$ZEM" bground "$part" : \
            -n "$n" "$ZEM" mpi_slaveproc </dev/null >"part$k.txt" &
        k=$((k + 1))
    done
    wait
    for ((i = 0; i < k; i++)); do cat "part$i.txt"; done | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
