# "tfuse" (ten rounds, keeping only the best trees) from twenty random trees reaches the exact
# shortest length of six small real matrices, found by branch and bound in independent programs
# (tests/oracle/search_lengths.tsv, made by tests/oracle/make_search_oracle.R), and every tree
# it keeps scores the best score it reports. The output is the table of those lengths.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
tail -n +2 "$src/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    cp "$src/tests/oracle/search_$name.dat" .
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; randtrees 20;
                    tfuse=rounds 10 nokeepall; length; zzz;" </dev/null >run.txt 2>/dev/null
    best=$(sed -n 's/^[0-9]* trees retained, best score \([0-9]*\)\..*/\1/p' run.txt)
    echo "$name $best"
    [ "$best" = "$exact" ] || echo "  $name: tfuse ends at ${best:-nothing}, not $exact"
    # The lengths of the kept trees (the numbers of 10 or more in the table of "length"; tree
    # numbers stay below 10 here): every one the reported best.
    awk -v best="$best" '/^ +[0-9]+( +[0-9]+)* *$/ {
            for (i = 2; i <= NF; ++i) if ($i >= 10) { n++; if ($i != best) bad = 1 } }
        END { if (bad || !n) print "  a kept tree does not score " best }' run.txt
done
