# At a real terminal (tmux, on a socket of its own): ZEM sets the terminal up on the standard
# error stream and measures it, answers a typed command, shows its display buffer in the
# viewer (one line down with the arrow key, "q" to leave) and comes back to the prompt; the
# standard output, where "log stdout" sends the log, carries no terminal codes.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-terminal-test-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

out="$PWD/stdout.txt"
# TERM=screen: its description comes with every ncurses; LINES and COLUMNS would override the
# size of the window.
tm -f /dev/null new-session -d -x 100 -y 30 -s zem \
  "unset LINES COLUMNS; TERM=screen exec '$ZEM' >'$out'" || exit 1

pane() { tm capture-pane -p -t zem 2>/dev/null; }

# Waits (at most 5 seconds) until the screen shows a line matching the pattern.
wait_for() {
  for _ in $(seq 50); do
    pane | grep -q -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1"
  echo "--- the screen:"
  pane
  exit 1
}

# Types a command; the ";" is escaped so that tmux does not take it as its own separator.
type_command() {
  tm send-keys -t zem -l "$1\\;"
  tm send-keys -t zem Enter
}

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

tm send-keys -t zem -l quit
tm send-keys -t zem Enter
for _ in $(seq 50); do
  tm has-session -t zem 2>/dev/null || break
  sleep 0.1
done

echo "== the standard output"
cat "$out"
if grep -q $'\x1b' "$out"; then echo "it holds terminal codes"; fi
