# "ratchet" and "drift" (ten iterations each from one swapped replication, seed 1) reach the
# exact shortest length of six small real matrices, found by branch and bound in independent
# programs (tests/oracle/search_lengths.tsv, made by tests/oracle/make_search_oracle.R), so the
# output is the table of those lengths; every tree each of them stores scores the length its
# summary reports ("length" after each run).
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
tail -n +2 "$src/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    cp "$src/tests/oracle/search_$name.dat" .
    line="$name"
    for search in "ratchet=iterations 10" "drift=iterations 10"; do
        "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; mult=replications 1 hold 1;
                        $search; length; zzz;" </dev/null >run.txt 2>/dev/null
        saved=$(sed -n 's/^Saved [0-9]* trees of score \([0-9]*\)\..*/\1/p' run.txt)
        line="$line ${search%%=*} ${saved:-nothing}"
        # The rows of tree lengths start with their label after a few blanks (the rows of
        # tree numbers above them after many).
        awk -v want="$saved" '/^ {1,9}[0-9]/ { for (i = 2; i <= NF; ++i) if ($i != want)
                 print "  a stored tree scores " $i ", not " want }' run.txt
    done
    echo "$line"
done
