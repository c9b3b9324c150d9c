# At a terminal an error ends only the command: the statements of a "costs" command before
# the failing one stay assigned (and marked stale), the failing one assigns nothing (its
# from-state 0 and cost 5 never reach the costs), and the next command lists the result.
# Runs ZEM at a real terminal (tmux, on a socket of its own); the log goes to the standard
# output, which is kept in a file.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-costs-test-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

out="$PWD/stdout.txt"
tm -f /dev/null new-session -d -x 100 -y 30 -s zem \
  "unset LINES COLUMNS; TERM=screen exec '$ZEM' >'$out'" || exit 1

pane() { tm capture-pane -p -t zem 2>/dev/null; }
wait_for() {
  for _ in $(seq 50); do
    pane | grep -q -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1"
  pane
  exit 1
}
type_command() {
  tm send-keys -t zem -l "$1\\;"
  tm send-keys -t zem Enter
}

wait_for '^zem\*>'
type_command 'log stdout'
type_command 'proc _costs.dat'
wait_for '^Matrix (5x5'
type_command 'costs 0 4 = 0>1 2 1/2 3 0>X 5'
wait_for '^Error: found symbol X'
type_command 'costs'
wait_for '^Char. 4:'
tm send-keys -t zem -l quit
tm send-keys -t zem Enter
for _ in $(seq 50); do
  tm has-session -t zem 2>/dev/null || break
  sleep 0.1
done
cat "$out"
