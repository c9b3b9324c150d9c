# The stages of the tolerance margin of landmark searches: "errmargin 2-5/20-50" (margin 0, then
# 2% from a fifth and 5% from half of the swapping), the error report after "mult" and "bbreak"
# ("errmargin +") and its statistics as "lmerror[0..4]"; a dynamic last stage that may only come
# down ("<") or only go up (">"), shown in the progress rows as " em="; and "bbreak=stratswap",
# which restarts the stages before the first tree (more rearrangements and more cases than
# "nostratswap" from the same tree).
export LC_ALL=C
run() {
    echo "=== $1" | head -n 1 | cut -c 1-100
    "$ZEM" bground "log stdout; proc _lmtree.dat; macro=; macfloat 3; var: x; lmark threads 0;
        $1 zzz;" </dev/null >session.out
    echo "status $?"
    grep -a -E "^(Error|      -|        \(|Searches|Landmark approx|Completed|Total rearr|Best score|stat|margin)" session.out
    # The last progress row (rows printed by the clock come and go with the machine's speed).
    grep -a -E "^[0-9]+ +TBR" session.out | tail -n 1 | sed -e 's/ [0-9]*:[0-9][0-9]:[0-9][0-9] / h:mm:ss /'
    rm -f session.out
}
stats="set x lmerror; quote margin 'x'; loop 0 4 set x lmerror[#1]; quote stat #1 'x'; stop;"
run "lmark errmargin 2-5/20-50; lmark errmargin +; rseed 1; mult=replications 2; $stats
bbreak; $stats"
run "lmark errmargin 5-15/15-66; lmark errmargin +; rseed 1; report+0/1; mult=replications 2;"
run "lmark errmargin 5-15<0.5/15-66; lmark errmargin +; rseed 1; report+0/1; mult=replications 2;"
run "lmark errmargin 5-15>3/15-66; lmark errmargin +; rseed 1; report+0/1; mult=replications 2;"
run "lmark errmargin 2-5/20-50; lmark errmargin +; rseed 1; mult=replications 1 hold 1;
bbreak=nostratswap; bbreak=stratswap; bbreak; bbreak=nostratswap;"
