# The tolerance margin of landmark searches as the macro language reads it ("lmerror" in
# percent, "lmerror[N]" for the statistics of the estimate errors, none before a search), and
# the refusal of a search that asks for the error report with a margin of 100 percent.
export LC_ALL=C
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; proc _lm2d.dat; $1 zzz;" </dev/null | sed -n '/^2 trees read/,$p' |
        tail -n +2
    echo "status ${PIPESTATUS[0]}"
}
run "macro=; macfloat 2; var: x; set x lmerror; quote 'x'; lmark errmargin 5; set x lmerror;
quote 'x'; set x lmerror[0]; quote 'x'; set x lmerror[4]; quote 'x';"
run "lmark errmargin 100; lmark errmargin +; mult;"
run "lmark errmargin 100; lmark errmargin -; mult;"
