# A fixed-seed slice of the random cross-check of parallel tasks against their master
# (tests/xcheck/xcheck_tasks.py): generated data sets under constraint mixes (groups, negative
# groups, floating members, floating and full tree constraints, inactive taxa) and weighting
# schemes, each in one master session under MPI (a pool of three) and under PVM (a daemon of
# the check's own) running jobs of every kind: a task's reports and search from the master's
# tree or from a seed against the master's serial run, parallel TBR, sectors for the tasks and
# coordinated xmult, whose trees must keep the constraints.
command -v python3 >/dev/null || { echo "python3 is missing: the cross-check cannot run"; exit 77; }
export UCX_LOG_LEVEL=error
python3 "$CMD_TESTS/../xcheck/xcheck_tasks.py" --zem "$ZEM" --seed 3 --cases 3 --mode both \
    --jobs 2 --quiet
