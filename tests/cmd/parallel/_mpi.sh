# Sourced by the MPI tests: ZEM as the master of a pool of tasks started with it by mpiexec
# on this host; the launcher ends them with the master. ZEMTEST marks this test's processes.
export ZEMTEST=$$-$RANDOM
# The transport layer under MPICH prints its own warnings on the standard output when the
# machine is busy ("UCX WARN unexpected tag-receive descriptor"): only its errors are wanted.
export UCX_LOG_LEVEL=error
# The host's name in the output (and the blanks that pad it) is shown as HOST.
host_pattern=$(hostname | sed 's/[.]/[.]/g')
# The launcher keeps the run when one of its processes dies; a test of the README's launch
# form, which leaves the launcher's clean-up on, empties the list.
mpi_launch=(-disable-auto-cleanup)
# zem_mpi_master COMMANDS: one master running the commands, with a pool of $mpi_pool members
# (the time limit is against a hang: a run of seconds takes a minute on a loaded machine)
zem_mpi_master() {
    timeout 180 mpiexec "${mpi_launch[@]}" -n 1 "$ZEM" bground "$1" : \
        -n "$mpi_pool" "$ZEM" mpi_slaveproc </dev/null
}
# zem_mpi N COMMANDS: a pool of N members; the commands after "log stdout;"
zem_mpi() {
    mpi_pool=$1
    zem_mpi_master "log stdout; $2" | sed -E "s/$host_pattern *( |$)/HOST\1/g"
}
source ./_parts.sh
# zem_mpi_parts N SETUP PART...: zem_parts (_parts.sh) with a pool of N members for each master.
zem_mpi_parts() {
    mpi_pool=$1
    shift
    zem_parts zem_mpi_master "$@"
}
