# "screen" and "txtsize" in shell mode, where settings report their state, without a
# terminal (the size keeps its defaults); the log goes to the standard output. Then the
# errors of "view" and "svtxt", one run each.
"$ZEM" 'log stdout; screen; screen 5; screen 40 x 100; screen 30 x; screen x 5;
txtsize; txtsize 5; txtsize /; quote some text for the buffer; txtsize -; txtsize -;
txtsize /; txtsize =; quote a line     with runs; svtxt 0 0; svtxt; txtsize 500; view;
txtsize 3000000;' </dev/null 2>/dev/null
echo "status $?"
echo "== a missing file"
"$ZEM" bground 'log stdout; view no_such_file.txt; quote not reached;' </dev/null
echo "status $?"
echo "== lines beyond the buffer"
"$ZEM" bground 'log stdout; quote one; svtxt 0 3; quote not reached;' </dev/null
echo "status $?"
echo "== no log"
"$ZEM" 'svtxt; quote not reached;' </dev/null 2>&1 | grep -ao "No log file open"
