# The search drivers across the kinds of data. Plan: one ZEM session per kind of data runs every
# driver ("mult", "bbreak" with SPR and with TBR, "rebuild", "xmult", "ratchet", "drift",
# "tfuse" fusing, "tfuse" hybridizing with swaps, "sectsch", "resample"), each from a fresh
# start (a Wagner tree of a seed of its own, or several); after each, every stored tree is scored
# afresh (the macro "score", full optimization) and the table row says whether those scores lie
# in the range the driver reported, the least at its lower end (fusing and hybridization keep
# their worse trees too: only the least is checked). "mult" and "bbreak" run with "subopt" above
# 0 and must keep suboptimal trees; "resample" must leave the weights as it found them (a saved
# tree scores the same before and after). A driver that stops with an error (each has a jump
# target of its own) shows the message. The kinds here: complexes under per-character
# concavities with uninformative states, and with their links disabled; extended implied
# weighting with sets, of discrete and of continuous characters (one of them constant);
# auto-weighted optimization; group and tree constraints; Sankoff characters with asymmetric
# costs; continuous characters; and landmark configurations in a weighting set under implied
# weighting (the kinds of landmarks alone are in driver_table_landmarks.sh).
export LC_ALL=C
. ./_driver_table.sh
links="xlinks=3; vodu=3; proc _table_complexes.dat; xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >;"
run_kind "complexes, concavities" 0.1 "$links xvodu ( * 0.5;"
run_kind "complexes, links disabled" 1 "$links xlinks ];"
run_kind "extended implied, sets" 0.1 "vodu=; proc _table16.dat; xvodu =; xvodu [ 3 4 5; xvodu [ 10 11;"
run_kind "continuous in a set" 0.1 "vodu=; proc _table16.dat; xvodu =; xvodu [ 0 1 2;"
run_kind "auto-weighting" 0.5 "proc _table16.dat; ccode ] 0 1 2; vodu + 3;"
run_kind "group and tree constraints" 1 "proc _table16.dat; force +[t03 t04 t07 t15];
    force -[t01 t02]; force = (t00 t05 t08 t09 t10 t11 t12 t13 t14 (t03 t04 (t07 t15))
    (t01 t02 t06)); constrain =;"
run_kind "Sankoff" 1 "proc _table16.dat; ccode ( 20.23;
    costs 20.23 = 0>1 1 1>0 2 0/2 1 0/3 2 1/2 3 1/3 1 2/3 2;"
run_kind "continuous" 1 "proc _table16.dat;"
run_kind "landmark set, implied" 0.005 \
    "vodu=; proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat; lmark threads 0; xvodu =; xvodu [ 0 1;"
rm -f session.out
