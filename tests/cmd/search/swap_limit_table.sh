# Move-limited swapping across the kinds of data. Plan: one ZEM session per kind of data swaps
# a Wagner tree by TBR and by SPR with move limits of 3 and of 1 nodes, once with the clips in
# the pre-arranged order ("preproc", one tree kept) and once in a random order (equal trees
# collected); after each swap every stored tree is scored afresh (the macro "score", full
# optimization) and the row says whether those scores equal the best score the swap reported.
# A swap that stops with an error (each has a jump target of its own) shows the message. The
# kinds: plain Fitch characters, the same under implied weighting, complexes of linked
# characters under implied weighting (their re-optimization after a move must give the clipped
# subtree's own branch costs also where the swap keeps no node clusters), step matrices,
# continuous characters, landmarks, and extended implied weighting with sets.
export LC_ALL=C
. ./_driver_table.sh
# limit_session: the swaps into _drivers.run, each behind a jump target for errors.
limit_session() {
    local k=0 lim order how swap
    : >_drivers.run
    for lim in 3 1; do
        for order in prearr random; do
            if [ $order = prearr ]; then
                how="preproc nomulpars norandclip"
            else
                how="nopreproc mulpars randclip"
            fi
            for swap in tbr spr; do
                k=$((k + 1))
                printf 'label d%d ; goto [ _drivers.run d%d ; quote ==start %s-lim%d-%s ;\n' \
                    "$k" "$((k + 1))" "$swap" "$lim" "$order" >>_drivers.run
                printf '%s\n%s\n' "keep 0; rseed $k; mult=rep 1 wagner; bbreak: limit $lim $how;
bbreak=$swap; bbreak: nolimit nopreproc mulpars norandclip;" "$(check "$swap")" >>_drivers.run
            done
        done
    done
    printf 'label d%d ;\n' "$((k + 1))" >>_drivers.run
}
limit_kind() {  # limit_kind KIND SETUP
    limit_session
    zem "$2" >session.out
    row "$1" 0 <session.out
}
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
limit_kind "plain" "proc _aria2015.nex;"
limit_kind "implied weighting" "proc _aria2015.nex; vodu = 3;"
limit_kind "complexes, implied" "xlinks=3; vodu=3; proc _directional_uninformative.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >;"
limit_kind "Sankoff" "proc $oracle/fullopt_oleary_sankoff.dat;"
limit_kind "continuous" "proc _table16.dat;"
limit_kind "landmarks" "proc $CMD_TESTS/landmarks/_lmsearch_mixed.dat; lmark threads 0;"
limit_kind "extended implied, sets" "vodu=; proc $oracle/fullopt_mixed_continuous.dat; xvodu =;
    xvodu [ 0 1 2 10 11; xvodu [ 5 6 20 21 22; ccode =2 5 6;"
rm -f session.out _drivers.run _directional_uninformative.dat
