# At a real terminal (tmux, on a socket of its own): ZEM sets the terminal up on the standard
# error stream and measures it, answers a typed command, shows its display buffer in the
# viewer (one line down with the arrow key, "q" to leave) and comes back to the prompt, and
# refuses a misspelled command naming the nearest one; the standard output, where "log stdout" sends the log, carries no terminal codes.
. "$CMD_TESTS/_tmux_session.sh" terminal

wait_for '^zem\*>'
type_command 'quote hello from tmux'
wait_for '^hello from tmux'
type_command 'log stdout'
type_command 'quote logged line'
type_command 'screen'
wait_for '^Screen size is'
pane | grep -a -m1 '^hello from tmux'
pane | grep -a -m1 '^Screen size is'

type_command 'view'
wait_for 'TXT BUFFER, lines 0-3'
pane | grep -a -m1 'TXT BUFFER, lines 0-3'
tm send-keys -t zem Down
wait_for 'TXT BUFFER, lines 1-3'
pane | grep -a -m1 'TXT BUFFER, lines 1-3'
tm send-keys -t zem q
type_command 'quote back at the prompt'
wait_for '^back at the prompt'
pane | grep -a -m1 '^back at the prompt'
# A misspelled command names the nearest one, in the words a file's run uses; a word near no
# command gets no guess.
type_command 'mlt'
wait_for 'not recognized; did you mean "mult"?'
pane | grep -a -m1 'not recognized; did you mean "mult"?'
type_command 'zork'
wait_for 'command "zork" not recognized'
pane | grep -a -m1 'command "zork" not recognized'

quit_session

echo "== the standard output"
cat "$out"
if grep -q $'\x1b' "$out"; then echo "it holds terminal codes"; fi
