# A search with directional complexes, then a new matrix with asymmetric step matrices and no
# complexes: the second search must not take the first one's re-rooting tables for its own
# (it crashed under implied weights). Each second search gives what it gives in a fresh run.
export LC_ALL=C
cp "$CMD_TESTS/links/_directional.dat" .
cp "$CMD_TESTS/../oracle/fullopt_dikow_asymmetric.dat" _asym.dat
links='xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >;
    xlinks 9:0 < 10 - > < 11 - >;'
second() {
    "$ZEM" bground "log stdout; $1 proc _asym.dat; $2 rseed 1; mult=rep 3; zzz;" </dev/null 2>&1 |
        grep -E "^(Total rearrangements|Best score)" | tail -3
}
for w in "vodu=3;" ""; do
    for track in "costs &;" ""; do
        after=$(second "xlinks=3; proc _directional.dat; $links $w $track rseed 1; mult=rep 2;" "$w")
        alone=$(second "" "$w")
        [ "$after" = "$alone" ] && r=same || r="differs: $after / $alone"
        echo "${w:-equal weights} ${track:-untracked}: $r ($(echo "$alone" | tail -1))"
    done
done
