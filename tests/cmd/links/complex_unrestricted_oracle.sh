# Complexes whose rules restrict nothing (every rule lets its dependent take each of its three
# states) cost what their nonadditive members cost unlinked: "length" of each stored tree must
# equal the sum of the members' Fitch lengths from R phangorn
# (tests/oracle/make_complex_unrestricted.R), with the recoding compacted (the default) and with
# every combination enumerated ("xlinks &0"); "vlinks" is asked first, so the complex is built.
# Each matrix and setting prints "ok" or the lengths that differ.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
table=$oracle/complex_unrestricted.tsv
cut -f1 "$table" | grep -v '^#' | uniq | while read -r name; do
    rule=$(awk -F'\t' -v n="$name" '$1 == n { print $4; exit }' "$table")
    trees=$(awk -F'\t' -v n="$name" '$1 == n { printf "%s%s", (k++ ? " * " : ""), $2 }' "$table")
    want=$(awk -F'\t' -v n="$name" '$1 == n { printf " %s", $3 }' "$table")
    cp "$oracle/complex_unrestricted/$name" .
    for compact in 1 0; do
        got=$("$ZEM" bground "log stdout; xlinks=3; xlinks &$compact; proc $name; xlinks $rule;
            vlinks; tread $trees; length; zzz;" </dev/null 2>/dev/null |
            awk '/^Complex 0 \(/ { c = 1 } /^Tree lengths/ { t = 1; next }
                 t && $1 == "0" && h++ { for (i = 2; i <= NF; ++i) printf " %s", $i; exit }
                 END { if (!c) printf " (no complex)" }')
        if [ "$got" = "$want" ]; then echo "$name &$compact ok"
        else echo "$name &$compact:$got, expected$want"; fi
    done
done
