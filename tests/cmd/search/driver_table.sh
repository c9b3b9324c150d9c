# The search drivers across the kinds of data. Plan: one ZEM session per kind of data runs every
# driver ("mult", "bbreak" with SPR and with TBR, "rebuild", "xmult", also holding more trees
# with the ratchet, drift and retouching, "ratchet", "drift", "tfuse" fusing,
# also under random rootings, "tfuse" hybridizing with swaps, "sectsch", "resample",
# "bbreak" with TBR and with SPR moves of at most 3 nodes, TBR in the pre-arranged clipping order,
# Wagner trees alone in a random insertion order, by selected, informative and closest-first
# addition sequences and with node clusters, and "ienum" on nine taxa),
# each from a fresh start (a Wagner tree of a seed of its own, or several); after each, every stored
# tree is scored afresh (the macro "score", full optimization) and the table row says whether those
# scores lie in the range the driver reported, the least at its lower end (fusing and hybridization
# keep their worse trees too: only the least is checked). "mult" and "bbreak" (with or without a
# move limit) run with "subopt" above 0 and must keep suboptimal trees, "mult" also right after a
# "bbreak" without them (the limit of an earlier command must not carry over); "resample" must leave
# the weights as it found them (a saved tree scores the same before and after). A driver that stops
# with an error (each has a jump target of its own) shows the message. The kinds here: complexes
# under per-character concavities with uninformative states (the packing recomputes the concavities
# after those states are removed), and with their links disabled; extended implied weighting with
# sets of discrete and continuous characters, some with base steps (also with a relative limit of
# suboptimal trees, its drivers that keep them only), and with a constant continuous character;
# auto-weighted optimization; group and tree constraints over asymmetric step matrices; step
# matrices under implied weighting, symmetric and asymmetric; continuous characters; and a landmark
# weighting set beside a set of discrete characters under implied weighting (the kinds of landmarks
# alone are in driver_table_landmarks.sh).
export LC_ALL=C
. ./_driver_table.sh
links="xlinks=3; vodu=3; proc _directional_uninformative.dat; xlinks 1:1 <+2 2 0 >;
    xlinks 4:1 <+2 5 0 >;"
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
run_kind "complexes, concavities" 0.1 "$links xvodu (;"
run_kind "complexes, links disabled" 1 "$links xlinks ];"
run_kind "extended implied, sets" 0.1 "vodu=; proc $oracle/fullopt_mixed_continuous.dat; xvodu =;
    xvodu [ 0 1 2 10 11; xvodu [ 5 6 20 21 22; ccode =2 5 6;"
run_kind "extended implied, relative" 0.1x0.5 "vodu=; proc $oracle/fullopt_mixed_continuous.dat;
    xvodu =; xvodu [ 0 1 2 10 11; xvodu [ 5 6 20 21 22; ccode =2 5 6;" "$only_subopt"
run_kind "continuous in a set" 0.1 "vodu=; proc _table16.dat; xvodu =; xvodu [ 0 1 2;"
run_kind "auto-weighting" 0.5 "proc _table16.dat; ccode ] 0 1 2; vodu + 3;"
run_kind "constraints, asymmetric" 1 "proc $oracle/fullopt_dikow_asymmetric.dat;
    force + [ 1 2 3 4 5 6 ]; force - [ 7 8 9 ];
    force = (0 (1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19)
               (20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39)); constrain =;"
run_kind "Sankoff, implied" 0.1 "proc $oracle/fullopt_oleary_sankoff.dat; vodu = 3;"
run_kind "asymmetric, implied" 0.1 "proc $oracle/fullopt_dikow_asymmetric.dat; vodu = 3;"
run_kind "continuous" 1 "proc _table16.dat;"
run_kind "landmark set, implied" 0.005 "vodu=; proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat;
    lmark threads 0; xvodu =; xvodu [ 0 1; xvodu [ 2 3 4;"
rm -f session.out _directional_uninformative.dat
