# "mult" (TBR after an SPR phase, five replications, a fixed seed) reaches the exact shortest
# length of six small real matrices, and so does each of four single replications (a Wagner
# tree, often longer here, then swapped keeping up to ten trees): two morphological ones (one
# with polymorphisms) and four DNA or RNA alignments with missing entries and IUPAC codes. The exact lengths were found by
# branch and bound in independent programs (tests/oracle/search_lengths.tsv, made by
# tests/oracle/make_search_oracle.R), so the output is the table of those lengths. One shortest
# tree of each matrix (tests/oracle/search_<name>.tre) must score that length here too, which
# shows that both programs count the same characters the same way.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
tail -n +2 "$src/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    cp "$src/tests/oracle/search_$name.dat" "$src/tests/oracle/search_$name.tre" .
    # One run per matrix: the five replications, then each single replication from an empty
    # buffer, then the stored shortest tree scored.
    singles=""
    for seed in 1 2 3 4; do
        singles="$singles keep 0; rseed $seed; mult=replications 1 tbr hold 10;"
    done
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; mult=replications 5 tbr hold 10;
                    $singles keep 0; proc [ search_$name.tre; length; zzz;" </dev/null >run.txt 2>/dev/null
    sed -n 's/^Best score (TBR): \([0-9]*\)\..*/\1/p' run.txt >best.txt
    echo "$name $(sed -n 1p best.txt)"
    for seed in 1 2 3 4; do
        one=$(sed -n "$((seed + 1))p" best.txt)
        [ "$one" = "$exact" ] || echo "  $name, seed $seed: one replication ends at ${one:-nothing}"
    done
    scored=$(awk '$1 == "0" && NF == 2 { print $2 }' run.txt)
    [ "$scored" = "$exact" ] || echo "  the shortest tree of $name scores ${scored:-nothing}, not $exact"
done
