# "xmult" (the default level) and "rebuild" (100 cycles from a Wagner tree) reach the exact
# shortest length of six small real matrices, found by branch and bound in independent
# programs (tests/oracle/search_lengths.tsv, made by tests/oracle/make_search_oracle.R), and
# every tree they keep scores the best score they report; the two hybrids "hybrid 0 1" makes
# of two random trees, completed and swapped, are never shorter than that length. The output
# is the table of those lengths.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
# The lengths of the trees in the table of "length" (numbers of 10 or more; tree numbers stay
# below 10 here).
lengths() { awk '/^ +[0-9]+( +[0-9]+)* *$/ { for (i = 2; i <= NF; ++i) if ($i >= 10) print $i }'; }
tail -n +2 "$src/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    cp "$src/tests/oracle/search_$name.dat" .
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; xmult; length; zzz;" \
        </dev/null >x.txt 2>/dev/null
    xbest=$(sed -n 's/^Best score: \([0-9]*\)\..*/\1/p' x.txt)
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; mult=wagner replications 1;
                    rebuild=cycles 100 nohybrid; length; zzz;" </dev/null >r.txt 2>/dev/null
    rbest=$(sed -n 's/^Saved [0-9]* trees, best score \([0-9]*\).*/\1/p' r.txt)
    "$ZEM" bground "log stdout; proc search_$name.dat; rseed 1; randtrees 2; hybrid 0 1; zzz;" </dev/null >h.txt 2>/dev/null
    echo "$name $xbest $rbest"
    [ "$xbest" = "$exact" ] || echo "  $name: xmult ends at ${xbest:-nothing}, not $exact"
    [ "$rbest" = "$exact" ] || echo "  $name: rebuild ends at ${rbest:-nothing}, not $exact"
    lengths <x.txt | awk -v b="$xbest" '$1 != b { bad = 1 } END { if (bad || NR == 0) print "  an xmult tree does not score " b }'
    lengths <r.txt | awk -v b="$rbest" '$1 != b { bad = 1 } END { if (bad || NR == 0) print "  a rebuild tree does not score " b }'
    sed -n 's/.*TBR score \([0-9]*\) *$/\1/p' h.txt | tr -d ' ' |
        awk -v e="$exact" '$1 < e { bad = 1 } END { if (bad || NR != 2) print "  a hybrid is shorter than " e " or missing" }'
done
