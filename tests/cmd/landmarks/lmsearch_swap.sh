# Branch swapping with landmark characters: "mult" and "bbreak" (TBR, SPR, SPR within a move
# limit, and collecting suboptimal trees) on 2-D apes, 3-D macaques and apes with discrete characters, under
# equal weights, implied weights, a landmark weighting set and two landmark threads. After each
# search every stored tree is scored afresh ("score"; "lmscore" is the landmark part), and a check
# line compares those scores with the best score (or range) the search reported; a mismatch
# fails the script. (The scores the buffer keeps for its trees cannot be read by commands: the
# check is that the fresh scores lie in the range and that the least is the best.)
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
macros="macro=; macfloat 5; var: x y;"
trees="loop 0 ntrees set x score[#1]; set y lmscore[#1]; quote tree #1 'x' 'y'; stop; quote trees-end;"
run() {
    echo "=== $1" | head -n 1 | cut -c 1-96
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null | drop_thread_note >session.out
    echo "status ${PIPESTATUS[0]}"
    grep -a -E "^(Best score|Completed|Total rearr|Landmark approx|OOpps|Internal|tree [0-9])" session.out
    awk '/^Best score( \((TBR|SPR)\))?:/ {
             match($0, /: [0-9.]+(-[0-9.]+)?/); split(substr($0, RSTART + 2, RLENGTH - 2), r, "-")
             lo = r[1] + 0; hi = (r[2] == "" ? lo : r[2] + 0); n = 0; bad = 0; low = 1e9 }
         /^tree [0-9]+ / { ++n; s = $3 + 0; if (s < low) low = s
                           if (s > hi + 1e-5 * hi + 1e-5) bad = 1 }
         /^trees-end/ { if (low - lo > 1e-5 * lo + 1e-5 || lo - low > 1e-5 * lo + 1e-5) bad = 1
                        print "check: " n " trees, " (bad ? "SCORES DIFFER" : "scores agree")
                        if (bad) failed = 1 }
         END { exit failed }
        ' session.out || status=1
    rm -f session.out
}
status=0
run "proc _lmtree.dat; $macros lmark threads 0; rseed 1; mult=replications 2 hold 3; $trees
lmark errmargin +; bbreak; $trees bbreak=spr; $trees subopt 0.01; bbreak=tbr; $trees"
run "proc _lmtree3d.dat; $macros lmark threads 0; rseed 2; mult=wagner replications 1; $trees
bbreak=spr limit 2; $trees"
run "proc _lmsearch_mixed.dat; $macros lmark threads 0; rseed 1; mult=replications 2 hold 3;
$trees subopt 0.02; bbreak=tbr nolimit; $trees"
run "vodu=; proc _lmsearch_mixed.dat; $macros lmark threads 0; rseed 3; mult=replications 1;
$trees subopt 0.005; bbreak; $trees"
run "vodu=; proc _lmsearch_mixed.dat; $macros lmark threads 0; xvodu =; xvodu [ 0 1; rseed 4;
mult=replications 2; $trees bbreak=spr; $trees"
run "proc _lmsearch_mixed.dat; $macros lmark threads 2; rseed 1; mult=replications 2 hold 3;
$trees"
exit $status
