# Each kind of sectorial search across the kinds of data. Plan: one ZEM session per kind of data
# runs "sectsch" with random, exclusive, diameter and constrained sectors, random sectors analysed
# by the user's commands one level deeper (not on the kinds that refuse them: complexes,
# auto-weighting, landmarks), and "pfijo" (on the kinds of 37 taxa or more: its chunks need
# them), each from a Wagner tree of a seed of its own;
# after each, the stored trees are scored afresh (the macro "score", full optimization) and the
# row says whether the best of them is the score the command reported. The searches keep their
# score from the counts of the sectors they put back (or, for sectors searched on the whole tree
# under a constraint, from the whole tree), so a count that goes astray in a condition shows here
# as a score that differs. Constrained sectors resolve a group of ten taxa of a constraint added
# for them (the kinds with constraints of their own use those). A search that stops with an error
# shows the message. The kinds: plain discrete characters; inactive taxa; complexes of linked
# characters under implied weighting; extended implied weighting with sets of discrete and
# continuous characters; auto-weighted optimization; group and tree constraints over asymmetric
# step matrices; a constraint tree with floating taxa, also on landmarks; step matrices under
# implied weighting; continuous characters; landmark configurations alone, beside discrete
# characters, and in a weighting set under implied weighting.
export LC_ALL=C
. ./_driver_table.sh
# session of _driver_table.sh defines its helpers "start" and "add" (a command behind a jump
# target of its own, unless named in the caller's skip list; k counts them), used below.
session 0 ""
# sessions NTAX SKIP: the six searches into _drivers.run (not those named in SKIP), each behind
# a jump target for errors. The constrained search adds its own constraint tree of all NTAX taxa
# (taxa 2 to 11 a group) unless SKIP holds "own-constraint".
sessions() {
    local skip=" $2 " k=0 rest
    rest=$(seq -s ' ' 12 $(($1 - 1)))
    local force="force = (0 1 (2 3 4 5 6 7 8 9 10 11) $rest); constrain =;"
    case "$skip" in *" own-constraint "*) force="" ;; esac
    : >_drivers.run
    add rss "$(start 3) sectsch=rss minsize 5 maxsize 8; $(check rss)"
    add xss "$(start 4) sectsch=xss 2-2+2 xeven; $(check xss)"
    add dss "$(start 5) sectsch=dss 15 3 tree 0; $(check dss)"
    add pfijo "$(start 8) pfijo=numsels 2 chunksize 18 nokeepall; pfijo: keepall; $(check pfijo)"
    add css "$force $(start 6) sectsch=css minfork 3; sectsch: rss minfork 10; $(check css)"
    add user "$(start 9) sectsch=rss minsize 5 maxsize 8 [ mult=rep 2 ho 1; ]; $(check user)"
    printf 'label d%d ;\n' "$((k + 1))" >>_drivers.run
}
kind() {  # kind NAME NTAX SETUP [SKIP...]
    sessions "$2" "${*:4}"
    zem "sectsch: recurse 1; $3" >session.out
    row "$1" 0 <session.out
}
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
kind "plain" 100 "proc _xss100.dat;"
kind "inactive taxa" 40 "proc $oracle/fullopt_oleary_sankoff.dat; taxcode - 5 22 30;"
kind "complexes, implied" 24 "xlinks=3; vodu=3; proc _directional_uninformative.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >;" dss pfijo user
kind "extended implied, sets" 23 "vodu=; proc $oracle/fullopt_mixed_continuous.dat; xvodu =;
    xvodu [ 0 1 2 10 11; xvodu [ 5 6 20 21 22; ccode =2 5 6;" pfijo
kind "auto-weighting" 16 "proc _table16.dat; ccode ] 0 1 2; vodu + 3;" xss pfijo user
kind "constraints, asymmetric" 40 "proc $oracle/fullopt_dikow_asymmetric.dat;
    force + [ 1 2 3 4 5 6 ]; force - [ 7 8 9 ];
    force = (0 (1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19)
               (20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39)); constrain =;" \
    "own-constraint xss"
kind "floating constraint" 100 "proc _xss100.dat; force = (1 2 3 (4 5 6 7 8 9 10 11 12 13 14 15));
    constrain =;" own-constraint
kind "landmarks, floating" 12 "proc $CMD_TESTS/../data/lm_apes12.dat; lmark threads 0;
    force = (1 2 (3 4 5 6 7)); constrain =;" own-constraint xss pfijo user
kind "Sankoff, implied" 40 "proc $oracle/fullopt_oleary_sankoff.dat; vodu = 3;"
kind "continuous" 16 "proc _table16.dat;" xss pfijo
kind "landmarks" 12 "proc $CMD_TESTS/../data/lm_apes12.dat; lmark threads 0;" xss pfijo \
    user
kind "landmarks, discrete" 12 "proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat; lmark threads 0;" \
    xss pfijo user
kind "landmark set, implied" 12 "vodu=; proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat;
    lmark threads 0; xvodu =; xvodu [ 0 1; xvodu [ 2 3 4;" xss pfijo user
rm -f session.out _directional_uninformative.dat
