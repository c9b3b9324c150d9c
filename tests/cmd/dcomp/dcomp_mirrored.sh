# "dcomp" of A with B and of B with A, for pairs with differing cells, missing entries and
# taxa of one file only (_dc_cell_a, _dc_cell_b), differing settings (_dc_set_a, _dc_set_b),
# and characters of one file only with trees (_dcc1_new, _dcc1_old): the statistics of the
# second order, with the file names swapped and the taxa, characters and missing entries
# that one file adds and deletes swapped, are those of the first.
export LC_ALL=C
stats() {
    "$ZEM" bground "log stdout; mxram 425; dcomp o.dat $1.dat $2.dat; zzz;" </dev/null 2>&1 |
        sed -n '/^Final combined/,/^Saved image/p'
}
# The statistics of B with A as A with B would word them: file names swapped, and the
# numbers of the pairs "adds / deletes", "added / deleted taxa scored for" and "resolves /
# eliminates" swapped.
swapped() {
    sed "s/$1/@A@/g; s/$2/$1/g; s/@A@/$2/g" |
        sed 's/adds \([0-9]*\) \(taxa\|chars\.\) (and deletes \([0-9]*\))/adds \3 \2 (and deletes \1)/' |
        awk 'function tail(line) { sub(/^ *(added|deleted) taxa scored/, "", line); return line }
             /^ *added taxa scored/ { added = tail($0); next }
             /^ *deleted taxa scored/ { deleted = tail($0); next }
             /^  Matrix score differences/ || /^$/ {
                 if (deleted != "") print "    added taxa scored" deleted
                 if (added != "") print "    deleted taxa scored" added
                 added = deleted = "" }
             /resolves [0-9]+ missing/ { match($0, /[0-9]+/); r = substr($0, RSTART, RLENGTH)
                 head = substr($0, 1, RSTART - 1); rest = substr($0, RSTART + RLENGTH)
                 getline after; match(after, /[0-9]+/); e = substr(after, RSTART, RLENGTH)
                 print head e rest; sub(/[0-9]+/, r, after); print after; next }
             1'
}
for pair in "_dc_cell_a _dc_cell_b" "_dc_set_a _dc_set_b" "_dcc1_new _dcc1_old"; do
    set -- $pair
    stats $1 $2 >ab.txt
    stats $2 $1 | swapped $1 $2 >ba.txt
    echo "=== $1 with $2"
    cat ab.txt
    if cmp -s ab.txt ba.txt; then echo "=== $2 with $1: mirrored"; else diff ab.txt ba.txt; fi
done
