# The combined supports of the dataset comparison's Bremer step ("dcomp &|": the table lists
# every difference), on two corpus matrices (mites; Sansom 2010) against versions with some
# cells changed and taxa left out, so that the added taxa are excluded from the supports and
# then taken in one by one. Each file carries trees of its own. The swaps leave out the moves
# that cannot lower the value of a group of the consensus; the table must be the one every
# move gives (recorded before those moves were left out).
export LC_ALL=C
for pair in mites sansom; do
    echo "=== $pair"
    rm -f out.dat ./*.svg
    "$ZEM" bground "log stdout; dcomp /0 &| out.dat _bdc_${pair}_new.dat _bdc_${pair}_old.dat; zzz;" \
        </dev/null 2>/dev/null |
        awk '/^Comparing bremer supports \(/ { on = 1 } on && /^(Ch|Tax|Comparing|  +Node:)/'
done
