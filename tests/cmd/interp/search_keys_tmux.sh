# Keys during a search at a real terminal (tmux, on a socket of its own): "m" asks whether to
# stop the search and move on, and "y" ends it keeping the trees found; with a warning text
# set by "break /", ESC asks that text, "n" lets the search go on, "p" pauses it until Enter,
# and ESC again with "y" stops it, its trees kept; outside a search (a macro loop) ESC unwinds
# the command. Only the lines that do not depend on the timing are shown.
. "$CMD_TESTS/_tmux_session.sh" keys 40
stable() {
  pane | grep -a -o -e '^Are you sure.*' -e '^Stop the search.*' -e '^Search was interrupted.*' \
    -e '^Best score (TBR).*' -e '^User interrupt.*'
}
# Clears the screen and waits until it is clear.
clear_screen() {
  type_command 'cls'
  for _ in $(seq 50); do
    pane | grep -q 'Best score' || return 0
    sleep 0.1
  done
}
wait_for '^zem\*>'
type_command 'proc _progress_primates.dat'
wait_for 'Matrix'
echo "== m"
type_command 'mult=rep 100000'
wait_for '^Repl\.'
tm send-keys -t zem m
wait_for 'Are you sure'
tm send-keys -t zem y
wait_for '^Best score (TBR)'
stable
clear_screen
echo "== ESC with a warning text, and p"
type_command 'break / Stop the search'
type_command 'mult=rep 100000'
wait_for '^Repl\.'
tm send-keys -t zem Escape
wait_for 'Stop the search (y/n)'
tm send-keys -t zem n p
wait_for 'Program is paused'
pane | grep -a -o 'Program is paused\.\.\. press <enter> to continue\.\.\.'
tm send-keys -t zem Enter Escape
wait_for 'Stop the search (y/n)' 2
tm send-keys -t zem y
wait_for '^Best score (TBR)'
stable
clear_screen
echo "== ESC in a macro loop"
type_command 'break /'
type_command 'macro='
type_command 'loop 1 100000000 set 0 1 ; stop'
tm send-keys -t zem Escape
wait_for 'User interrupt'
stable
quit_session
