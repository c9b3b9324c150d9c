# A comparison whose questions about taxa and characters are answered at the keyboard of a
# terminal (tmux), recorded in a decisions file with "(t?c? >ans)"; the run replayed from it
# with "(t?c? <ans)" in the background reads no key and writes the same combined file byte for
# byte. Skipped where tmux is missing.
export LC_ALL=C
ZEM_ARGS="'log rec.log;'"
. "$CMD_TESTS/_tmux_session.sh" dcomp 40 120
wait_for 'zem'
tm send-keys -t zem -l 'dcomp (t?c? >ans) out.dat _dc_new.dat _dc_old.dat'
tm send-keys -t zem '\;' Enter
wait_for 'are they the same ?'
tm send-keys -t zem y
wait_for 'same character ?'
tm send-keys -t zem n
wait_for 'Final combined'
tm send-keys -t zem zzz '\;' Enter
wait_ended
echo "decisions file:"
od -An -c ans
mv out.dat recorded.dat
"$ZEM" bground "log stdout; dcomp (t?c? <ans) out.dat _dc_new.dat _dc_old.dat; zzz;" </dev/null >/dev/null 2>&1
echo "replay status $?"
cmp out.dat recorded.dat && echo "combined files equal"
