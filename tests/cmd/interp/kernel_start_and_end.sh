# The three ends of a background run: "zzz" (status 0), an unknown command (255, with the
# message, the caret window and the quitting line in the log), and arguments that run out
# without an ending command (1, "Quitting ZEM..." in the log).
echo "== zzz"
"$ZEM" bground 'log stdout; quote Hello world; zzz;' </dev/null
echo "status $?"
echo "== unknown command"
"$ZEM" bground 'log stdout; quote a; nosuch;' </dev/null
echo "status $?"
echo "== no zzz"
"$ZEM" bground 'log stdout; quote a;' </dev/null
echo "status $?"
echo "== too long a command line"
"$ZEM" bground "log stdout; quote $(head -c 5000 /dev/zero | tr '\0' x);" </dev/null 2>&1
echo "status $?"
echo "== exi is refused, quit ends"
"$ZEM" bground 'log stdout; exi;' </dev/null
echo "status $?"
"$ZEM" bground 'log stdout; qui;' </dev/null
echo "status $?"
