# "help;" at a terminal of 24 lines (tmux, on a socket of its own): the list of commands is
# longer than the screen, so it stops when the screen is full, with the typed line and the
# lines that say how to ask for help still in view; a key shows the rest and the prompt comes
# back. At a second listing ESC stops it at the same place.
. "$CMD_TESTS/_tmux_session.sh" helplist 24

wait_for '^zem\*>'
type_command 'help'
wait_for 'pruncom'
# Time enough to see the rest of the list, were it not held.
sleep 0.3
echo "== at the stop"
pane | sed -n '1,3p'
echo "lines on the screen: $(pane | sed '/^$/d' | wc -l)"
echo "last names shown: $(pane | grep -c 'zzz')"
tm send-keys -t zem Space
wait_for '^zem\*>$'
echo "== after a key"
pane | grep -a -m1 'zzz'

type_command 'cls'
for _ in $(seq 50); do
  pane | grep -q 'zzz' || break
  sleep 0.1
done
type_command 'help'
wait_for 'pruncom'
tm send-keys -t zem Escape
wait_for 'User interrupt'
echo "== after ESC"
pane | grep -a -m1 'User interrupt'
echo "last names shown: $(pane | grep -c 'zzz')"
wait_for '^zem\*>$'
quit_session
