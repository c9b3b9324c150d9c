# The characters favoring one file's trees in "dcomp" (the least and most steps of every
# character on each file's trees) against the steps that "cscores" gives for the same trees
# on each file read alone: a character of either file favors the trees of file X when its
# least steps on the other file's trees exceed its most steps on X's trees, by that
# difference. The files share their taxa (no tree is pruned); with an additive character, a
# weight and a character made inactive in one file (not scored on any tree); and under implied
# weighting, which the comparisons switch off (the same steps).
export LC_ALL=C
trees() { awk '/^tread/ { on = 1; next } on && /^;/ { on = 0 } on { sub(/ *\*$/, ""); print }' "$1"; }
# The matrix of $1 with the trees of $2 and then those of $3.
with_trees() {
    sed '/^tread/,$d' "$1"
    echo tread
    { trees "$2"; trees "$3"; } | sed '$!s/$/ */'
    printf ';\nproc/;\n'
}
# "favor <first|second> <file 1|2> <own number> <steps>" from "cscores" on each file alone.
oracle() {
    local n1=$(trees "$1" | wc -l) f
    for f in 1 2; do
        local m=$1
        [ $f = 2 ] && m=$2
        with_trees "$m" "$1" "$2" >alone.dat
        "$ZEM" bground "log stdout; p alone.dat; cscores; zzz;" </dev/null 2>/dev/null |
            awk -v n1="$n1" -v f="$f" '
                /^Tree [0-9]+, total length/ { t = $2 + 0; next }
                t != "" && substr($0, 1, 10) ~ /[0-9]/ && /^ +[0-9]+( +[0-9-]+)+ *$/ {
                    for (i = 2; i <= NF; i++) {
                        c = $1 + i - 2; s = $i + 0; k = t < n1 ? "a" : "b"
                        if (!((k, c) in lo) || s < lo[k, c]) lo[k, c] = s
                        if (!((k, c) in hi) || s > hi[k, c]) hi[k, c] = s
                        if (c > last) last = c
                    }
                }
                END {
                    for (c = 0; c <= last; c++) {
                        if (lo["b", c] > hi["a", c]) print "favor first", f, c, lo["b", c] - hi["a", c]
                        if (lo["a", c] > hi["b", c]) print "favor second", f, c, lo["a", c] - hi["b", c]
                    }
                }'
    done | sort
}
# The same lines from the two tables of "dcomp" (the files named n.dat and o.dat: columns of
# 6 and 6 characters after the code of differences and 7 blanks).
from_dcomp() {
    "$ZEM" bground "log stdout; $3 dcomp out.dat $1 $2; zzz;" </dev/null 2>/dev/null |
        awk '/^Characters favoring tree\(s\) in n$/ { side = "first"; next }
             /^Characters favoring tree\(s\) in o$/ { side = "second"; next }
             /Step Diff|^ *$/ { if (/^ *$/ && side == "second" && seen) side = ""; next }
             side != "" {
                 seen = 1
                 a = substr($0, 13, 6); b = substr($0, 19, 6); d = substr($0, 25, 9)
                 da = substr(d, 1, 4); db = substr(d, 5, 5); gsub(/[ ,]/, "", db); gsub(/ /, "", da)
                 gsub(/ /, "", a); gsub(/ /, "", b)
                 if (a != "") print "favor", side, 1, a, da
                 if (b != "") print "favor", side, 2, b, db
             }' | sort
}
check() {
    echo "=== $1"
    oracle n.dat o.dat >want.txt
    from_dcomp n.dat o.dat "$2" >got.txt
    cat got.txt
    if cmp -s want.txt got.txt; then echo "agrees with cscores"; else diff want.txt got.txt; fi
}
cp _dcc1_new.dat n.dat
cp _dcc1_old.dat o.dat
check "plain"
sed 's/^tread/ccode + 0 \/3 4 ] 9;\n&/' _dcc1_new.dat >n.dat
sed 's/^tread/ccode ] 2;\n&/' _dcc1_old.dat >o.dat
check "additive, weighted and inactive characters"
check "the same under implied weighting" "vodu = 3;"
# The files the other way round: the second file's single tree is favored.
cp _dcc1_old.dat n.dat
cp _dcc1_new.dat o.dat
check "files swapped"
