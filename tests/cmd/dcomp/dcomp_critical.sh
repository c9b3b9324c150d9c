# Critical cells, against a brute force (tests/oracle/check_dcomp_critical.py: every subset of
# the differing cells by increasing size, Fitch rescoring; its counts stored in
# tests/oracle/dcomp_critical.txt): two pairs of 8-taxon files cut from Loconte1991 that differ
# in four or five cells (and one character each, so that the statistics are printed), by the
# synapomorphy method ("/1"), the tree-length method ("/2"), both ("/3") and only the cells both
# find ("/4"): the count of the statistics and the cells themselves, as the matrix image rings
# them (red: by the first file's trees, blue: by the second's; read by _svg_cells.py). Then
# the lines of the statistics themselves, and "/0" with "<": no comparison.
export LC_ALL=C
o="$CMD_TESTS/../oracle"
for k in 1 2; do
    echo "=== _dcc${k}_new.dat _dcc${k}_old.dat"
    for s in /1 /2 /3 /4; do
        "$ZEM" bground "log stdout; dcomp $s out.dat _dcc${k}_new.dat _dcc${k}_old.dat; zzz;" \
            </dev/null 2>/dev/null >log.txt
        n=$(sed -n 's/^ *\([0-9]*\) differences critical for tree differences$/\1/p' log.txt)
        echo "$s ${n:-0}"
        /usr/bin/python3 _svg_cells.py matrix_differences.svg
    done
done >got.txt
if diff "$o/dcomp_critical.txt" got.txt; then
    echo "critical cells as found by the brute force: $(grep -c '^/' got.txt) runs, $(grep -c '^ ' got.txt) cells"
fi
for s in "" "/0 <"; do
    echo "=== dcomp $s"
    "$ZEM" bground "log stdout; dcomp $s out.dat _dcc2_new.dat _dcc2_old.dat; zzz;" </dev/null 2>&1 |
        grep -E "critical for|evaluated by" || echo "(no critical cells)"
done
