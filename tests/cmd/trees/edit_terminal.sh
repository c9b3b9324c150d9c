# "edit" at a real terminal (tmux, on a socket of its own): the orders are typed one line at a
# time at the "from[root]/to>" prompt; an order that fails ends the editing with the changes
# made so far kept and the tree renumbered, and the prompt comes back for commands.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-edit-test-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

out="$PWD/stdout.txt"
tm -f /dev/null new-session -d -x 100 -y 40 -s zem \
  "unset LINES COLUMNS; TERM=screen exec '$ZEM' >'$out'" || exit 1

pane() { tm capture-pane -p -t zem 2>/dev/null; }
# Waits (at most 5 seconds) until the screen shows the pattern n times.
wait_for() {
  for _ in $(seq 50); do
    [ "$(pane | grep -c -- "$1")" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1"
  pane
  exit 1
}
# Types a line; a ";" that ends it is escaped so that tmux does not take it as its own
# separator.
type_line() {
  local text=$1
  [ "${text%;}" != "$text" ] && text="${text%;}\\;"
  tm send-keys -t zem -l "$text"
  tm send-keys -t zem Enter
}

wait_for '^zem\*>'
type_line 'log stdout; proc _ten_taxa.dat; tread (((A B) (C (D E))) ((F G) (H I)));'
wait_for '1 trees read'
type_line 'edit 0 ='
wait_for '^from\[root\]/to>'
type_line '4 12'
wait_for '^from\[root\]/to>' 2
type_line '0 99'
wait_for 'does not belong to'
type_line 'tplot *;'
wait_for "set of 1 trees"
type_line 'quit'
for _ in $(seq 50); do
  tm has-session -t zem 2>/dev/null || break
  sleep 0.1
done
cat "$out"
