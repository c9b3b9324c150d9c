# Landmark scores and a search with cell skipping when a whole clade lacks the points (the
# clade's empty box lets its parent look at every cell), and the refusals of landmark threads
# with "lookahead" and with shaking, raised when the search is prepared.
export LC_ALL=C
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null | grep -v "^ *$" | tail -n 12
    echo "status ${PIPESTATUS[0]}"
}
run "proc _lm_gap.dat; macro=; macfloat 4; var: x; lmark notermpoints noskip;
set x lmscore[0]; quote 'x'; lmark skip; set x lmscore[0]; quote 'x';"
run "proc _lm_gap.dat; macro=; macfloat 4; var: x; lmark notermpoints skip threads 0; rseed 1;
mult=wagner replications 1; set x score[0]; quote 'x';"
run "proc _lmtree_small.dat; lmark threads 2; lmark lookahead; mult;"
run "proc _lmtree_small.dat; lmark threads 2; lmark shake 3; mult;"
