# "mult" (TBR after an SPR phase, five replications, a fixed seed) reaches the exact shortest
# length of six small real matrices, and so does each of four single replications (a Wagner
# tree, often longer here, then swapped keeping up to ten trees): two morphological ones (one with polymorphisms) and four
# DNA or RNA alignments with missing entries and IUPAC codes. The exact lengths were found by
# branch and bound in independent programs (tests/oracle/search_lengths.tsv, made by
# tests/oracle/make_search_oracle.R), so the output is the table of those lengths. One shortest
# tree of each matrix (tests/oracle/search_<name>.tre) must score that length here too, which
# shows that both programs count the same characters the same way.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
tail -n +2 "$src/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    cp "$src/tests/oracle/search_$name.dat" "$src/tests/oracle/search_$name.tre" .
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; mult=replications 5 tbr hold 10;
                    zzz;" </dev/null >mult.txt 2>/dev/null
    best=$(sed -n 's/^Best score (TBR): \([0-9]*\)\..*/\1/p' mult.txt)
    echo "$name ${best:-(no score)}"
    for seed in 1 2 3 4; do
        "$ZEM" bground "log stdout; proc search_$name.dat; rseed $seed;
                        mult=replications 1 tbr hold 10; zzz;" </dev/null >one.txt 2>/dev/null
        one=$(sed -n 's/^Best score (TBR): \([0-9]*\)\..*/\1/p' one.txt)
        [ "$one" = "$exact" ] || echo "  $name, seed $seed: one replication ends at ${one:-nothing}"
    done
    "$ZEM" bground "log stdout; proc search_$name.dat; proc [ search_$name.tre; length; zzz;" \
        </dev/null >tree.txt 2>/dev/null
    scored=$(awk '$1 == "0" && NF == 2 { print $2 }' tree.txt)
    [ "$scored" = "$exact" ] || echo "  the shortest tree of $name scores ${scored:-nothing}, not $exact"
done
