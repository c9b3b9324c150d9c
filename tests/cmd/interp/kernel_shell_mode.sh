# A shell-mode run (no terminal: input and screen are files): the log equals the screen text
# except for the shell-mode banner, the "Log file:" line, the carriage return after each
# screen line end, and lines cut at the width (80 columns without a terminal).
long=$(printf 'L%.0s' $(seq 1 100))
"$ZEM" "log f.log; quote one; quote $long; quote three; proc _shell.run;" </dev/null 2>screen.txt
echo "status $?"
# the screen: drop the erasures of the progress line (a CR, 79 blanks, a CR), the CRs, the
# banner (its first three lines) and the "Log file:" line
printf '%s\n' "$(sed 's/\r \{79\}\r//g' screen.txt | tr -d '\r' | tail -n +4 |
    grep -v '^Log file: f.log')" >screen.cut
printf '%s\n' "$(cut -c1-79 f.log)" >log.cut
if cmp -s screen.cut log.cut; then echo "screen and log agree"; else diff screen.cut log.cut; fi
echo "== banner"
head -n 3 screen.txt | tr '\r' '@'
echo "== log"
cat f.log
