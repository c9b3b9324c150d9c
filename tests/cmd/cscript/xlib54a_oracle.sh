# The sets states(p, T) copies for the internal nodes of the three binary trees of the
# non-additive Asher 2005 matrix against phangorn's most parsimonious reconstruction sets
# (ancestral.pars, type "MPR"), stored in tests/oracle/xlib_states.tsv (see
# make_xlib_states_oracle.R), node by node matched by the taxa below them. Prints how many
# agree, and each that differs or is missing.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
"$ZEM" bground "log _states.txt; collapse none; proc $oracle/fullopt_asher_nonadditive.dat; proc [ $oracle/fullopt_asher_nonadditive.tre; runc _xlib54a_oracle.c; zzz;" </dev/null >/dev/null 2>&1
echo "session status $?"
awk -F'\t' '
    FILENAME ~ /xlib_states.tsv$/ { want[$1 FS $2 FS $3] = $4; next }
    NF != 4 { next }
    {
        key = $1 FS $2 FS $3; seen[key] = 1
        if (!(key in want)) { print "not in the oracle: " key; bad++; next }
        if ($4 != want[key]) { print "differs: " key " " $4 " (expected " want[key] ")"; bad++ }
        else good++
    }
    END {
        for (key in want) if (!(key in seen)) { print "missing: " key; bad++ }
        printf "states: %d agree, %d differ\n", good, bad
    }' "$oracle/xlib_states.tsv" _states.txt
