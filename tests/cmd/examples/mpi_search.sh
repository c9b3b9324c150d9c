# The parallel search of examples/mpi_search.run, started as that file says: the master and its
# pool of four tasks in one mpiexec. The tasks' seeds follow from the master's, so their texts
# and the trees gathered are the same at every run.
cp "$CMD_TESTS"/../../examples/mpi_search.run "$CMD_TESTS"/../../examples/mites.nex .
# The transport under MPICH warns on the standard output when the machine is busy.
export UCX_LOG_LEVEL=error
timeout 60 mpiexec -n 1 "$ZEM" bground 'log stdout; proc mpi_search.run; zzz;' : \
    -n 4 "$ZEM" mpi_slaveproc </dev/null
echo "exit status $?"
