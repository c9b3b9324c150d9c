# The final combined file of "dcomp", for pairs of files with trees, continuous characters and
# landmark configurations, differing cells, settings and added taxa: read back with
# "procedure" it gives the matrix, settings and names that the comparison left loaded, and
# compared with itself it has no differences.
export LC_ALL=C
loaded() { # the matrix, character settings and names in memory, after the commands given
    "$ZEM" bground "log /dev/null; mxram 425; $1 log shown.txt; xread *; ccode; cnames *; log /;
        zzz;" </dev/null >/dev/null 2>&1
    sed 1d shown.txt >"$2"  # past the line naming the log file
}
for pair in "_dct_new.dat _dct_old.dat" "_dc_qa.dat _dc_qb.dat" "_dcc1_new.dat _dcc1_old.dat" \
    "_dc_cell_a.dat _dc_cell_b.dat" "_dc_set_a.dat _dc_set_b.dat" "_dc_add_b.dat _dc_add_a.dat"; do
    set -- $pair
    loaded "dcomp o.dat $1 $2;" after.txt
    loaded "proc o.dat;" read.txt
    "$ZEM" bground "log stdout; mxram 425; dcomp o2.dat o.dat o.dat; zzz;" </dev/null >self.txt 2>&1
    printf '%s with %s: %s lines loaded, read back %s; with itself: %s\n' "$1" "$2" \
        "$(wc -l <after.txt)" "$(cmp -s after.txt read.txt && echo the same || echo DIFFERENT)" \
        "$(grep -h 'No differences' self.txt)"
done
