# Sets of ambiguous homology against the stored brute-force values
# (tests/oracle/make_ambaln_oracle.py, ambaln_oracle.tsv): for each matrix and its set, the
# number of recoded states and the least steps that "vlinks !" reports, and the lengths of
# three fixed rooted trees by "scores"; each case prints "ok" or what differs.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
grep -v '^#' "$oracle/ambaln_oracle.tsv" | cut -f1 | uniq | while read -r name; do
    row() { awk -F'\t' -v n="$name" -v f="$1" '$1 == n { print $f; exit }' "$oracle/ambaln_oracle.tsv"; }
    set=$(row 2)
    trees=$(awk -F'\t' -v n="$name" '$1 == n { printf "%s%s", (k++ ? " * " : ""), $6 }' \
        "$oracle/ambaln_oracle.tsv")
    want="$(row 3) $(row 4) $(awk -F'\t' -v n="$name" '$1 == n { printf " %s", $7 }' \
        "$oracle/ambaln_oracle.tsv")"
    cp "$oracle/ambaln_oracle/$name" .
    got=$("$ZEM" bground "log stdout; xlinks=3+; proc $name; $set vlinks !; tread $trees; scores; zzz;" \
        </dev/null 2>/dev/null | awk '
        /yields/ { for (i = 1; i <= NF; ++i) { if ($i == "yields") s = $(i + 1); if ($i == "steps") m = $(i - 1) } }
        /^Tree lengths/ { t = 1; next }
        t && $1 == "0" && h++ { for (i = 2; i <= NF; ++i) l = l " " $i; t = 0 }
        END { print s, m, l }')
    if [ "$got" = "$want" ]; then echo "$name ok"; else echo "$name: $got, expected $want"; fi
done
