# The script's name() gives the text that "$" gives in the macro language, for every kind of
# name both have, on data with taxon, character and state names (and a taxon name holding "@"),
# unnamed characters and states, blocks, and taxon and character groups (a state past the
# highest one a character holds is refused by name(), while "$" names the states up to the
# highest of the data set: only states held are compared). Each row: the option and numbers,
# the macro's text, the script's text, and "same".
export LC_ALL=C
rows=('taxon 0' 'taxon 2' 'taxon 4' 'character 1' 'character 4' 'state 0 1' 'state 2 1'
      'state 4 1' 'block 1' 'agroup 1' 'agroup 4' 'xgroup 2' 'bitset 6' 'bitset 1025'
      'bitset 2147483647' 'dnabitset 1' 'dnabitset 5' 'dnabitset 15' 'dataset')
quote="" script=""
for i in "${!rows[@]}"; do
    read -r opt nums <<<"${rows[i]}"
    quote+="quote M$i [\$${rows[i]}];"
    args=""
    for n in $nums; do args+=", $n"; done
    script+="  printf(\"C$i [%s]\\n\", name(\"$opt\"$args));"$'\n'
done
printf 'void main() {\n%s}\n' "$script" >names.c
"$ZEM" bground "log stdout; macro=; report-; proc _names.tnt; $quote runc names.c; zzz;" </dev/null 2>/dev/null >names.log
printf '%s\n' "${rows[@]}" | awk '
    FILENAME != "-" { if (match($0, /^[MC][0-9]+ \[/)) { k = substr($0, 1, RLENGTH - 2)
                      t = substr($0, RLENGTH + 1); sub(/\] *$/, "", t); v[k] = t }; next }
    { m = v["M" (n + 0)]; c = v["C" (n + 0)]; n++
      printf "%-20s %-16s %-16s %s\n", $0, "[" m "]", "[" c "]", (m != "" && m == c) ? "same" : "DIFFER" }' names.log -
