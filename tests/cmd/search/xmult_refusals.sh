# What "xmult" refuses before searching, all in one session after the mites data: "keepall"
# with a filter, a filter not above the retouch count, a target without fusing or
# hybridization, retouching with sectorial searches that fuse, constraint-based sectors
# without autoconstraints nor a tree constraint (accepted with one); then
# global hybridization when the trees kept outgrow the hybridization buffer (one replication per
# hit and one hybridization per round: room for 23 trees; the search stops, buffer full), and
# exclusive sectors with asymmetric Sankoff costs (on 100 taxa, enough for exclusive sectors).
# Every case first puts back the settings the earlier ones changed. Then, in a session of its
# own, the ratchet under implied weighting with a complex of linked characters and sectorial
# searches: accepted without the private matrix buffer of the sectors, refused with it. Last,
# the ratchet with landmark worker threads that are not kept up between searches.
. "$CMD_TESTS/cscript/_cases.sh"
clean='xmult:nokeepall nofilter noretouch fuse 3 noxss rss notargetscore autoconst 1; sectsch: nofuse; constrain-;'
case_line '=== keepall with a filter' "$clean xmult=keepall filter 3;"
case_line '=== filter 2 retouch 2' "$clean xmult=filter 2 retouch 2;"
case_line '=== a target without fusing' "$clean xmult=nofuse nohybrid nopicktype targetscore 100;"
case_line '=== retouch with sectors that fuse' "$clean sectsch: fuse 2; xmult=retouch 1 ratchet 1;"
case_line '=== constraint sectors, no autoconstraints' "$clean xmult=noautoconst;"
case_line '=== and with a constraint tree' "$clean rseed 1; force +[2 3]; constrain=; xmult=noautoconst replications 2; constrain-;"
case_line '=== global hybridization with more trees than its buffer holds: stopped, buffer full' "$clean tfuse: hybridize 1/0 nohybridize; rseed 1; xmult=hfuse 25 hits 25 replications 1 nofuse nomultiply keepall hold 5 ratchet 3 drift 3;"
case_line '=== exclusive sectors, asymmetric costs' "$clean proc _xss100.dat; costs 0 = 0>1 1 1>0 3; ccode ( 0; xmult=xss;"
run_session 'report-; macro=; proc _mult_mites.nex;'
# Links are enabled before any data are read: a session of its own, the refusal last.
cp "$CMD_TESTS/links/_links.dat" .
echo "=== ratchet, implied weights, complexes and sectors: without the matrix buffer, then with it"
"$ZEM" bground "log stdout; xlinks=3; proc _links.dat; xlinks 4:2 <+1 5 0 >; vodu=3; rseed 1;
    sectsch: noxbuffer; xmult=ratchet 2 replications 2; fit; sectsch: xbuffer;
    xmult=ratchet 2 replications 2; zzz;" </dev/null 2>/dev/null | sed -n '/^Random seed/,$p'
echo "status ${PIPESTATUS[0]}"
# Landmark worker threads asked for, but not kept up ("lmark xthreads"): the ratchet is refused.
cp "$CMD_TESTS/landmarks/_lm2d.dat" .
echo "=== ratchet with landmark threads not kept up"
"$ZEM" bground "log stdout; proc _lm2d.dat; lmark threads 2; xmult=ratchet 2; zzz;" </dev/null 2>/dev/null |
    sed -n '/^Sorry, combining/,/option\. $/p'
echo "status ${PIPESTATUS[0]}"
