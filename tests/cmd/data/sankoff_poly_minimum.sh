# The minimum steps of a step-matrix character with polymorphic cells come from a greedy tree
# over its states, which can reach the bush (here 2, through state 0 of the polymorphic cells)
# though one change between the two states of the single cells does (1). Such a character is
# not taken as constant: the searches score it on every tree, and report what "scores" gives
# the trees they keep.
export LC_ALL=C
"$ZEM" bground "log stdout; proc _sankoff_poly_min.dat; minmax; tread (t00 (t01 (t11 t10))); bbreak; scores; rseed 1; mult=rep 2 hold 5; scores; zzz;" </dev/null |
    sed -n '/Minimum possible/,$p' | grep -v '^ *$'
