# The line editor at a real terminal (tmux, on a socket of its own), with HOME in a scratch
# folder: editing keys, Up and Down, Tab completion (the completed line on the screen right after each
# Tab), an empty Enter, and the history file written by "exit" (the typed "exit" stored before
# it runs) and recalled by the next run. No zem.tmp is ever made.
home="$PWD/home"
rm -rf "$home"
mkdir -p "$home"
ZEM_ENV="HOME='$home'"
. "$CMD_TESTS/_tmux_session.sh" lineedit 30
keys() { tm send-keys -t zem "$@"; }
text() { tm send-keys -t zem -l "$1"; }
wait_gone() {
  wait_ended && return 0
  echo "ZEM did not end"
  exit 1
}

wait_for '^zem\*>'
# Left, Right, Home, End, Backspace and Delete.
text 'quote ac'; keys Left; text 'b'; keys Right; text 'X'; keys BSpace; keys Home
keys Right Right Right Right Right Right DC; text 'q'; keys End; text 'd\;'; keys Enter
wait_for '^qbcd'
pane | grep -a -m1 '^qbcd'
# ESC empties the line.
text 'quote wrong'; keys Escape; text 'quote right\;'; keys Enter
wait_for '^right'
pane | grep -a -m1 '^right'
pane | grep -c 'wrong' | sed 's/^/lines with "wrong" shown after ESC: /'
# Enter at an empty prompt gives a new prompt line.
before=$(pane | grep -c '^zem\*>')
keys Enter
for _ in $(seq 50); do
  [ "$(pane | grep -c '^zem\*>')" -gt "$before" ] && break
  sleep 0.1
done
[ "$(pane | grep -c '^zem\*>')" -gt "$before" ] && echo "empty line: a new prompt"
# Up recalls the last line.
keys Up Enter
for _ in $(seq 50); do
  [ "$(pane | grep -c '^right')" -ge 2 ] && break
  sleep 0.1
done
echo "after Up: $(pane | grep -c '^right') lines \"right\""
# Page Up and Page Down move a word back and forward.
text 'quote one two three'; keys PPage PPage; text 'X'; keys NPage; text 'Y'; keys End; text '\;'; keys Enter
wait_for '^one Xtwo Ythree'
pane | grep -a -m1 '^one Xtwo Ythree'
# Tab after MU brings the latest line beginning with mu.
text 'quote mu one\;'; keys Enter; wait_for '^mu one'
text 'quote Mu two\;'; keys Enter; wait_for '^Mu two'
text 'cls\;'; keys Enter
for _ in $(seq 50); do
  pane | grep -q '^Mu two' || break
  sleep 0.1
done
# The completed line is drawn at once, the cursor after the part typed; a second Tab brings
# the line before it that begins the same way, and Enter runs it.
text 'QUOTE M'; keys Tab
wait_for '^zem\*>quote Mu two;$'
pane | grep -a -m1 '^zem\*>quote Mu two;$'
echo "cursor at column $(tm display -p -t zem '#{cursor_x}')"
keys Tab
wait_for '^zem\*>quote mu one;$'
pane | grep -a -m1 '^zem\*>quote mu one;$'
keys Enter
wait_for '^mu one'
pane | grep -a -m1 '^mu one'
text 'exit'; keys Enter
wait_gone
echo "== history of the first run"
tr '\001' '|' <"$home/.zem_history"; echo

# A fresh run: a, b, c and exit; the file then holds exactly these four lines.
rm -f "$home/.zem_history"
start_session
wait_for '^zem\*>'
for l in a b c; do
  text "$l"; keys Enter
  wait_for ">$l\$"
done
text 'exit'; keys Enter
wait_gone
echo "== history after a, b, c and exit"
od -An -c "$home/.zem_history" | tr -s ' '
# The next run recalls them.
start_session
wait_for '^zem\*>'
keys Up Up
wait_for '^zem\*>c'
pane | grep -a -m1 '^zem\*>c'
# Down walks back to the later line.
keys Down
wait_for '^zem\*>exit'
pane | grep -a -m1 '^zem\*>exit'
keys Escape; text 'quit'; keys Enter
wait_gone
ls zem.tmp 2>/dev/null && echo "zem.tmp was made"
exit 0
