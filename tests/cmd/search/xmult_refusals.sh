# What "xmult" refuses before searching, all in one session after the mites data: "keepall"
# with a filter, a filter not above the retouch count, a target without fusing or
# hybridization, retouching with sectorial searches that fuse, constraint-based sectors
# without autoconstraints nor a tree constraint (accepted with one); then a search that retouches
# the hit's trees with the ratchet and filters them (every tree kept has the best score), and
# exclusive sectors with asymmetric Sankoff costs (on 100 taxa, enough for exclusive sectors).
# Every case first puts back the settings the earlier ones changed.
. "$CMD_TESTS/cscript/_cases.sh"
clean='xmult:nokeepall nofilter noretouch fuse 3 noxss rss notargetscore autoconst 1; sectsch: nofuse; constrain-;'
case_line '=== keepall with a filter' "$clean xmult=keepall filter 3;"
case_line '=== filter 2 retouch 2' "$clean xmult=filter 2 retouch 2;"
case_line '=== a target without fusing' "$clean xmult=nofuse nohybrid nopicktype targetscore 100;"
case_line '=== retouch with sectors that fuse' "$clean sectsch: fuse 2; xmult=retouch 1 ratchet 1;"
case_line '=== constraint sectors, no autoconstraints' "$clean xmult=noautoconst;"
case_line '=== and with a constraint tree' "$clean rseed 1; force +[2 3]; constrain=; xmult=noautoconst replications 2; constrain-;"
case_line '=== retouch, ratchet and filter' "$clean rseed 1; xmult=retouch 2 filter 3 ratchet 2 replications 2 fuse 1 hits 1 targetscore 138; length;"
case_line '=== exclusive sectors, asymmetric costs' "$clean proc _xss100.dat; costs 0 = 0>1 1 1>0 3; ccode ( 0; xmult=xss;"
run_session 'report-; macro=; proc _mult_mites.nex;'
