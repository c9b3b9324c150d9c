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
