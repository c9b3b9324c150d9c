# The search drivers on landmark data. Plan: one ZEM session per kind of data runs every driver
# ("mult", "bbreak" with SPR and with TBR, "rebuild", "xmult", "ratchet", "drift", "tfuse" fusing
# (also under random rootings), "tfuse" hybridizing with swaps, "sectsch", "resample", "bbreak" with
# TBR and with SPR moves of at most 3 nodes, TBR in the pre-arranged clipping order), each from a
# fresh start (a Wagner tree of a seed of its own, or several); after each, every stored tree is
# scored afresh (the macro "score", full optimization) and the table row says whether those scores
# lie in the range the driver reported, the least at its lower end (fusing and hybridization keep
# their worse trees too: only the least is checked). "mult" and "bbreak" (with or without a move
# limit) run with "subopt" above 0 and must keep suboptimal trees, "mult" also right after a
# "bbreak" without them (the limit of an earlier command must not carry over); "resample" must leave
# the weights as it found them (a saved tree scores the same before and after). A driver that stops
# with an error (each has a jump target of its own) shows the message. The kinds here: the 12 ape
# skulls (one configuration of 8 landmarks), searched with error-margin stages and, by the drivers
# that keep suboptimal trees, with a relative limit on them, and the skulls with 4 discrete
# characters, also with a continuous one (by the drivers that keep suboptimal trees: within a range
# below one step, which the bound of a clip must allow for; that the drivers restart the stages is
# tested by landmarks/lmsearch_drivers.sh).
export LC_ALL=C
. ./_driver_table.sh
apes="proc $CMD_TESTS/../data/lm_apes12.dat; lmark threads 0;"
run_kind "landmarks" 0.01 "$apes lmark errmargin 5-15/15-66;"
run_kind "landmarks, relative" 0.05x0.5 "$apes" "$only_subopt"
run_kind "landmarks, discrete" 0.02 "proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat; lmark threads 0;"
run_kind "landmarks, continuous" 0.1 "nstates 32; proc _lm_continuous.dat; lmark threads 0;" \
    "$only_subopt"
rm -f session.out
