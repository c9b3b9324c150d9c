# A goto-on-error target belongs to the level that set it, also inside the body of an iterator
# run as a stored text ("forfiles" here): one set in the body is gone once the loop ends, so a
# new target can be set after it; one set before a loop is kept through it, and the error after
# the loop jumps to its label.
export LC_ALL=C
touch _a.x
cat >_runner.run <<'RUN'
macro=;
forfiles _*.x goto [ _runner.run caught ; stop
quote after the loop;
goto [ _runner.run caught ;
quote a new target was set;
forfiles _*.x quote in the body; stop
nosuchcommand;
quote not reached;
label caught;
quote jumped to the target;
proc/;
RUN
"$ZEM" "log stdout; proc _runner.run;" </dev/null 2>/dev/null
echo "status $?"
