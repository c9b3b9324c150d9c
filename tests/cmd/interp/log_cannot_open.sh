# "log" with a name that cannot be opened reports the failure on the log still open, which
# stays open; with no log open, a background run says it on the standard error stream (it
# would otherwise end with status 255 and no word).
echo "=== a log open"
"$ZEM" bground "log first.log; quote before; log nodir/second.log; zzz;" </dev/null 2>&1
echo "status $?"
cat first.log
echo "=== no log open"
"$ZEM" bground "log nodir/second.log; zzz;" </dev/null 2>&1
echo "status $?"
