# Bremer-support differences of "dcomp" when a tree of the first file lacks a taxon that its
# other tree has (Ascarina): the taxon is left out of the supports whichever tree comes first,
# so the table is the same in both orders, and "pollen", scored only in the second file and
# uninformative (one taxon differs), changes no support.
export LC_ALL=C
one='(0 (3 (7 (4 (2 (6 (1 5 )))))))'
lacking='(0 (3 (7 (4 (2 (6 1 ))))))'
table() {
    awk -v t="$1 *
$2" '/^tread/ { print; print t; skip = 1; next } skip && /^;/ { skip = 0 } !skip' \
        _dcc1_new.dat >first.dat
    "$ZEM" bground "log stdout; dcomp | out.dat first.dat _dcc1_old.dat; zzz;" </dev/null 2>/dev/null |
        sed -n '/ Node: /,/^ *$/p' | sed '/^ *$/d'
}
table "$one" "$lacking" >complete_first.txt
table "$lacking" "$one" >lacking_first.txt
cat complete_first.txt
if cmp -s complete_first.txt lacking_first.txt; then
    echo "the same with the tree lacking Ascarina first"
else
    diff complete_first.txt lacking_first.txt
fi
