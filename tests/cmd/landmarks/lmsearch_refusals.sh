# The refusals of searches with landmark characters, in one session (../_session.sh): landmark
# threads with terminal points only and with "lookahead", and the error report asked for with a
# margin of 100 percent ("mult" and "bbreak"), and minima found by search that a change of the
# active taxa or a rescaling has made stale, under implied weighting; each is raised before
# anything is searched. (A
# weighting set that mixes landmark and other characters is split where it is defined, so the
# search's own refusal of such sets is not reached from commands.)
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
setup_case "=== lmark threads 2; lmark termpoints -; mult;" "proc _lmtree_small.dat;" \
    "lmark threads 2; lmark termpoints -; mult;"
setup_case "=== lmark threads 2; lmark lookahead; bbreak;" "proc _lmtree_small.dat;
    lmark threads 2; lmark termpoints +;" "lmark lookahead; bbreak;"
setup_case "=== lmark errmargin 100; lmark errmargin +; mult;" "proc _lmtree_small.dat;
    lmark threads 0; lmark nolookahead;" "lmark errmargin 100; lmark errmargin +; mult;"
setup_case "=== lmark errmargin 100; lmark errmargin +; bbreak;" "proc _lmtree_small.dat;" \
    "lmark errmargin 100; lmark errmargin +; bbreak;"
setup_case "=== lmark errmargin 100; lmark errmargin -; bbreak;" "proc _lmtree_small.dat;" \
    "lmark errmargin 100; lmark errmargin -; bbreak;"
setup_case "=== lmark usmin =!; taxcode - Zeta; vodu=; mult;" "proc _lm2d.dat; rseed 1;
    lmark usmin =!;" "taxcode - Zeta; vodu=; mult;"
setup_case "=== lmark usmin =!; lmark rescale =2; vodu=; bbreak;" "proc _lm2d.dat; rseed 1;
    lmark usmin =!;" "lmark rescale =2; vodu=; bbreak;"
run_setup_session "macro=;" | drop_thread_note | sed -e "s/ [0-9]*:[0-9][0-9]:[0-9][0-9] / h:mm:ss /"
