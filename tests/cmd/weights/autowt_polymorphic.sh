# Under auto-weighting a polymorphic terminal takes the state that costs least: where every
# cell can hold state 1 the tree needs no change, whichever of its cells are polymorphic and
# wherever they stand (nonadditive and additive). A polymorphic terminal that agrees with its
# parent was counted from the lowest state of its cell, so "scores" gave 1 for trees of 0.
export LC_ALL=C
for kind in - +; do
    printf 'xread\n1 5\nt00 1 t03 1 t04 [012] t07 [01] t08 1\n;\nccode %s 0;\nproc/;\n' "$kind" >_poly$kind.dat
    for tree in '(t00 (t07 (t03 (t08 t04))))' '(t00 (t03 (t07 (t08 t04))))' '(t00 (t03 (t08 (t07 t04))))'; do
        echo "ccode $kind $tree"
        "$ZEM" bground "log stdout; proc _poly$kind.dat; vodu + 3; tread $tree; scores; bbreak; zzz;" </dev/null |
            grep -E '^ +0 +[0-9]|^Best score'
    done
    rm -f _poly$kind.dat
done
