# The lengths of stored trees with one complex of linked characters (and a few unlinked
# characters beside it) against the exhaustive least costs stored in the oracle folder
# (tests/oracle/make_complex_scores.py): one run per matrix, its three trees scored by
# "length"; each matrix prints "ok" or the lengths that differ.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
cut -f1 "$oracle/complex_scores.tsv" | grep -v '^#' | uniq | while read -r name; do
    rules=$(awk -F'\t' -v n="$name" '$1 == n { print $5; exit }' "$oracle/complex_scores.tsv")
    trees=$(awk -F'\t' -v n="$name" '$1 == n { printf "%s%s", (k++ ? " * " : ""), $2 }' \
        "$oracle/complex_scores.tsv")
    want=$(awk -F'\t' -v n="$name" '$1 == n { printf " %s", $4 }' "$oracle/complex_scores.tsv")
    xl=$(echo "$rules" | sed 's/; /; xlinks /g')
    cp "$oracle/complex_scores/$name" .
    got=$("$ZEM" bground "log stdout; xlinks=3; proc $name; xlinks &0; xlinks $xl; tread $trees; length; zzz;" \
        </dev/null 2>/dev/null | awk '/^Tree lengths/ { t = 1; next } t && $1 == "0" && h++ { for (i = 2; i <= NF; ++i) printf " %s", $i; exit }')
    if [ "$got" = "$want" ]; then echo "$name ok"; else echo "$name:$got, expected$want"; fi
done
