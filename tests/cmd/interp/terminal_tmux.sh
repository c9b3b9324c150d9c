# At a real terminal (tmux, on a socket of its own): ZEM sets the terminal up on the standard
# error stream and measures it, answers a typed command, shows its display buffer in the
# viewer (one line down with the arrow key, "q" to leave) and comes back to the prompt; the
# standard output, where "log stdout" sends the log, carries no terminal codes.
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

quit_session

echo "== the standard output"
cat "$out"
if grep -q $'\x1b' "$out"; then echo "it holds terminal codes"; fi
