# With "watch" on, a timing line follows every timed command and nothing else: not a command
# whose row is untimed ("quote", "procedure" itself), not a help request, not a command that
# failed, and not the end of the input when no command word came. The commands of a file read
# with "procedure" are timed as any; after a goto-on-error jump the next timed command prints
# its line again. Only the marks and the timing lines are kept; the seconds are whole
# (calendar times) and show as N.
export LC_ALL=C
keep() { grep -E '^mark|secs\.' | sed 's/ [0-9]*\.00 secs\./ N secs./'; }
printf 'xread 2 4 A 00 B 01 C 11 D 10;\ntread (0 (1 (2 3)));\nproc/;\n' >_four.dat
cat >_jump.run <<'RUN'
macro=;
goto [ _jump.run caught ;
quote mark before the error;
tread (0 (1 9));
quote mark not reached;
label caught;
quote mark after the jump;
tread (0 (2 (1 3)));
proc/;
RUN
"$ZEM" 'log stdout; watch =; quote mark untimed; tread ?; quote mark after help;' \
    'proc _four.dat; quote mark after the file; proc _jump.run;' </dev/null 2>/dev/null | keep
echo "status ${PIPESTATUS[0]}"
