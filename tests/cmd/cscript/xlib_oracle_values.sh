# The script library's scores, steps, Robinson-Foulds distances and group frequencies against
# the values stored in tests/oracle/cscript_values.tsv (phangorn's parsimony and RF.dist, ape's
# prop.clades; see make_cscript_values_oracle.R): the scores of the three binary trees of the
# Asher 2005 matrix (non-additive, unit weights; fits with k = 3), every pair of comparison set 2
# and the groups of its trees; and edit costs of sequences against Needleman-Wunsch
# (cscript_editcost.tsv, make_cscript_editcost_oracle.py). Prints, per kind of value, how many
# agree, and each that differs.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
"$ZEM" bground "log _values.txt; collapse none; vodu = 3; vodu -; proc $oracle/fullopt_asher_nonadditive.dat; proc [ $oracle/fullopt_asher_nonadditive.tre; runc _xlib_oracle.c 0; proc $oracle/compare_2.dat; proc [ $oracle/compare_2.tre; runc _xlib_oracle.c 1; proc $oracle/cscript_editcost.dat; runc _xlib_oracle.c 2; zzz;" </dev/null >/dev/null 2>&1
echo "session status $?"
# length, homo and fit: the whole tree on the oracle's line of character -1
awk -F'\t' '
    FILENAME ~ /editcost.tsv$/ { want["editcost" FS $1 " " $2 " " $3 " " $4 FS "0"] = $5; next }
    FILENAME ~ /values.tsv$/ { want[$1 FS $2 FS $3] = $4; next }
    !(($1 FS $2 FS $3) in want) { next }
    {
        key = $1 FS $2 FS $3; seen[key] = 1; d = $4 - want[key]
        if (d < -1e-5 || d > 1e-5) { print "differs: " key " " $4 " (expected " want[key] ")"; bad[$1]++ }
        else good[$1]++
    }
    END {
        for (key in want) if (!(key in seen)) { split(key, p, FS); print "missing: " key; bad[p[1]]++ }
        n = split("length homo fit minsteps maxsteps rfdist rrfdist gfreq freqlist editcost", order, " ")
        for (i = 1; i <= n; i++) printf "%s: %d agree, %d differ\n", order[i], good[order[i]], bad[order[i]]
    }' "$oracle/cscript_values.tsv" "$oracle/cscript_editcost.tsv" _values.txt
