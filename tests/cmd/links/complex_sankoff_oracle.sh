# The lengths of stored trees with one complex whose costs do not depend on the root (penalized
# combinations of two or three members of three states) against R phangorn's sankoff() on the
# complex's recoded states and costs (tests/oracle/make_complex_sankoff.R): one run per matrix,
# its three trees scored by "length"; each matrix prints "ok" or the lengths that differ.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
cut -f1 "$oracle/complex_sankoff.tsv" | grep -v '^#' | uniq | while read -r name; do
    rule=$(awk -F'\t' -v n="$name" '$1 == n { print $4; exit }' "$oracle/complex_sankoff.tsv")
    trees=$(awk -F'\t' -v n="$name" '$1 == n { printf "%s%s", (k++ ? " * " : ""), $2 }' \
        "$oracle/complex_sankoff.tsv")
    want=$(awk -F'\t' -v n="$name" '$1 == n { printf " %s", $3 }' "$oracle/complex_sankoff.tsv")
    cp "$oracle/complex_sankoff/$name" .
    got=$("$ZEM" bground "log stdout; xlinks=3; proc $name; xlinks $rule; tread $trees; length; zzz;" \
        </dev/null 2>/dev/null | awk '/^Tree lengths/ { t = 1; next } t && $1 == "0" && h++ { for (i = 2; i <= NF; ++i) printf " %s", $i; exit }')
    if [ "$got" = "$want" ]; then echo "$name ok"; else echo "$name:$got, expected$want"; fi
done
