# Sets of ambiguous homology against the stored brute-force values
# (tests/oracle/make_ambaln_oracle.py, ambaln_oracle.tsv): for each matrix and its set, the
# number of recoded states and the least steps that "vlinks !" reports, its rows (sorted, in
# character order), the lengths of three
# fixed rooted trees by "scores", the sums of the members' steps of "cscores" (which must make
# the length; not compared where characters are weighted: part costs are not weighted), the sums
# of their least branch lengths ("blength"), and the groups of those trees that "collapse 1", "collapse 2"
# and "collapse 3" keep when they are condensed (the complexes of the sets decide the support
# of every branch); each case prints "ok" or what differs.
export LC_ALL=C
tsv=$CMD_TESTS/../oracle/ambaln_oracle.tsv
# The groups of each tree that "tplot *" writes (taxon numbers, the whole tree left out), as
# "tree<TAB>group" lines.
groups_of_trees() {
    awk '/^Tread/ { on = 1; next }
         on && /^\(/ {
             sp = 0
             for (i = 1; i <= length($0); ++i) {
                 ch = substr($0, i, 1)
                 if (ch == "(") { list[++sp] = ""; continue }
                 if (ch == ")") {
                     if (sp > 1) {
                         n = split(list[sp], m, " ")
                         for (a = 2; a <= n; ++a)
                             for (b = a; b > 1 && m[b - 1] + 0 > m[b] + 0; --b) { x = m[b]; m[b] = m[b - 1]; m[b - 1] = x }
                         g = m[1]; for (a = 2; a <= n; ++a) g = g "." m[a]
                         print tree "\t" g
                     }
                     --sp; continue
                 }
                 if (ch ~ /[0-9]/) {
                     num = ch
                     while (substr($0, i + 1, 1) ~ /[0-9]/) num = num substr($0, ++i, 1)
                     for (a = 1; a <= sp; ++a) list[a] = list[a] " " num
                 }
             }
             ++tree
         }' | sort -t "$(printf '\t')" -k1,1n -k2,2 |
        awk -F'\t' '!started || $1 != last { if (started++) printf "\n"; printf "%s", $2; last = $1; next }
                    { printf " %s", $2 } END { printf "\n" }'
}
# The rows of "vlinks !" with the members in character order ("----" as "-", "@b" kept), sorted.
recoded_states() {
    awk '/^Complex 0/ { for (i = 1; i <= NF; ++i) if ($i == "yields") left = $(i + 1); next }
         left && $1 == "State" { for (i = 2; i <= NF; ++i) col[i] = $i + 0; n = NF; next }
         left && n {
             --left
             delete v
             for (i = 2; i <= n; ++i) v[col[i]] = ($i == "----" ? "-" : $i)
             r = ""; for (c = 0; c < n - 1; ++c) r = r (c ? "," : "") v[c]
             print r }' | sort | tr '\n' ' ' | sed 's/ $//'
    echo
}
grep -v '^#' "$tsv" | cut -f1 | uniq | while read -r name; do
    field() { awk -F'\t' -v n="$name" -v f="$1" '$1 == n { print $f; exit }' "$tsv"; }
    trees=$(awk -F'\t' -v n="$name" '$1 == n { printf "%s%s", (k++ ? " * " : ""), $6 }' "$tsv")
    want="$(awk -F'\t' -v n="$name" '$1 == n { s = $3 " " $4 ":"; l = l " " $7; b = b " " $8; g[++k] = $9; g[k + 3] = $10; g[k + 6] = $11 }
        END { print s l " |" (w ? " weighted" : l) " |" b; for (i = 1; i <= 9; ++i) print g[i] }' \
        w="$(field 2 | grep -c ccode)" "$tsv")
$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$CMD_TESTS/../oracle/ambaln_oracle_states.txt")"
    cp "$CMD_TESTS/../oracle/ambaln_oracle/$name" .
    out=$("$ZEM" bground "log stdout; xlinks=3+; proc $name; $(field 2) vlinks !;
        tread $trees * $trees * $trees; scores 0.2; cscores 0; cscores 1; cscores 2; blength 0; blength 1; blength 2; collapse 1; condense 0.2; collapse 2;
        condense 3.5; collapse 3; condense 6.8; tplot *; zzz;" </dev/null 2>/dev/null)
    got="$(echo "$out" | awk '
        /yields/ { for (i = 1; i <= NF; ++i) { if ($i == "yields") s = $(i + 1); if ($i == "steps") m = $(i - 1) } }
        /^Tree lengths/ { t = 1; next }
        t && $1 == "0" && h++ { for (i = 2; i <= NF && $i != "--"; ++i) l = l (l == "" ? "" : " ") $i; t = 0 }
        /total length/ { c = 1; csum = 0; cskip = 3; next }
        c && cskip { --cskip; next }
        c && NF == 0 { st = st " " csum; c = 0 }
        c { for (i = 2; i <= NF; ++i) csum += $i }
        /min. branch lengths/ { if (r) b = b " " sum; r = 1; sum = 0; skip = 3; next }
        r && skip { --skip; next }
        r && NF == 0 { b = b " " sum; r = 0 }
        r { for (i = 2; i <= NF; ++i) if ($i != "--") sum += $i }
        END { print s, m ": " l " |" (w ? " weighted" : st) " |" b }' w="$(field 2 | grep -c ccode)")
$(echo "$out" | groups_of_trees)
$(echo "$out" | recoded_states)"
    if [ "$got" = "$want" ]; then
        echo "$name ok"
    else
        echo "$name differs; got:"; echo "$got"; echo "expected:"; echo "$want"
    fi
done
