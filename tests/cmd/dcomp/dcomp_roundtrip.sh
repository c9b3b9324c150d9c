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
# A combined file read again by a comparison or a merge: the group names it holds
# ("Unique_to_b2") end in a digit when the inputs' names do; none of their words is taken for a
# statement ("b" for "blocks", "c" for "ccode").
printf '%s\n' "xread 'A' 2 4 Ta 01 Tb 11 Tc 00 Td 10 ;" \
    'cnames {0 colour red blue; {1 size small big; ;' 'proc/;' >b2.dat
printf '%s\n' "xread 'B' 2 5 Ta 01 Tb 11 Tc 00 Td 10 Te 11 ;" \
    'cnames {0 colour red blue; {1 shape round square; ;' 'proc/;' >c1.dat
"$ZEM" bground "log /dev/null; dcomp o.dat b2.dat c1.dat; zzz;" </dev/null >/dev/null 2>&1
"$ZEM" bground "log stdout; dcomp o2.dat o.dat b2.dat; dmerge m.dat o.dat c1.dat; zzz;" \
    </dev/null 2>&1 | grep -E 'Error|QUITTING|Final combined|Total|Matrix \(' | sed 's/ *$//'
