# "silent", "log", "quote" and "lquote" in shell mode, where settings report their state;
# the log goes to the standard output and the screen is thrown away.
"$ZEM" 'log stdout; log; silent =file console; silent -all; silent =f; silent -f b; silent;
quote a.,b. c; quote : forced; lquote =; quote x; quote y; lquote -; lquote [ > <;
quote &65&66 & z &; lquote ]; quote &65;
log +extra.log; quote to extra; log; log/; quote only on screen; log +extra.log;
silent =files; quote not reached;' </dev/null 2>/dev/null
echo "status $?"
echo "== extra.log"
cat extra.log
