# The script's name() gives the text that "$" gives in the macro language, for every kind of
# name both have, on data with taxon, character and state names (and a taxon name holding "@"),
# unnamed characters and states, blocks, and taxon and character groups (a state past the
# highest one a character holds is refused by name(), while "$" names the states up to the
# highest of the data set: only states held are compared); then on data with a taxonomy read
# from the taxon names, and a tree with tags; then the names of groups of trees, and the points
# of a landmark configuration. Each row: the option and numbers, the macro's text, the
# script's text, and "same".
export LC_ALL=C
twin_names() {  # twin_names SETUP ROW...: one session for the rows
    local setup=$1 quote="" script="" i opt nums args n
    shift
    local rows=("$@")
    for i in "${!rows[@]}"; do
        read -r opt nums <<<"${rows[i]}"
        quote+="quote M$i [\$${rows[i]}];"
        args=""
        for n in $nums; do args+=", $n"; done
        script+="  printf(\"C$i [%s]\\n\", name(\"$opt\"$args));"$'\n'
    done
    printf 'void main() {\n%s}\n' "$script" >names.c
    "$ZEM" bground "log stdout; macro=; report-; $setup $quote runc names.c; zzz;" </dev/null 2>/dev/null >names.log
    printf '%s\n' "${rows[@]}" | awk '
        FILENAME != "-" { if (match($0, /^[MC][0-9]+ \[/)) { k = substr($0, 1, RLENGTH - 2)
                          t = substr($0, RLENGTH + 1); sub(/\] *$/, "", t); v[k] = t }; next }
        { m = v["M" (n + 0)]; c = v["C" (n + 0)]; n++
          printf "%-20s %-16s %-16s %s\n", $0, "[" m "]", "[" c "]", (m != "" && m == c) ? "same" : "DIFFER" }' names.log -
}
twin_names "proc _names.tnt;" 'taxon 0' 'taxon 2' 'taxon 4' 'character 1' 'character 4' 'state 0 1' \
    'state 2 1' 'state 4 1' 'block 1' 'agroup 1' 'agroup 4' 'xgroup 2' 'bitset 6' 'bitset 1025' \
    'bitset 2147483647' 'dnabitset 1' 'dnabitset 5' 'dnabitset 15' 'dataset'
twin_names "proc _twin_birds.tnt; taxonomy =; ttags =; tread (0 (1 (2 3)=wings ));" 'taxonomy 14' \
    'taxonomy 12' 'taxonomy 13' 'ttag 14'
twin_names "proc _names.tnt; tread (0 (1 (2 3 4))) * (0 1 2 3 4) * (0 (1 2) 3 4); tgroup =1 (kept) 0 =3 (star) 1 2;" \
    'tgroup 1' 'tgroup 3'
twin_names "proc _twin_landmark.dat;" 'state 0 1' 'state 0 7' 'character 0'
# A group past the taxonomy's nodes is refused by both.
printf 'void main() { name("taxonomy", 99); }\n' >names.c
for run in "quote [\$taxonomy 99];" "runc names.c;"; do
    "$ZEM" bground "log /dev/null; macro=; proc _twin_birds.tnt; taxonomy =; log stdout; $run zzz;" </dev/null 2>/dev/null |
        grep "in taxonomy"
done
