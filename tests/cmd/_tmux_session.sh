# Shared by the tests that run ZEM at a real terminal: tmux on a socket of its own, a window of
# 100 columns and the given number of lines, the standard output (where "log stdout" sends the
# log) kept in stdout.txt. Sourced as `. "$CMD_TESTS/_tmux_session.sh" NAME [LINES]` (the
# runner sets CMD_TESTS); a missing tmux skips the test (status 77).
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-$1-test-$$"
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

out="$PWD/stdout.txt"
# TERM=screen: its description comes with every ncurses; LINES and COLUMNS would override the
# size of the window.
tm -f /dev/null new-session -d -x 100 -y "${2:-30}" -s zem \
  "unset LINES COLUMNS; TERM=screen exec '$ZEM' >'$out'" || exit 1

pane() { tm capture-pane -p -t zem 2>/dev/null; }

# Waits (at most 5 seconds) until the screen shows a line matching the pattern (n times).
wait_for() {
  for _ in $(seq 50); do
    [ "$(pane | grep -c -- "$1")" -ge "${2:-1}" ] && return 0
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

# Types "quit" and waits (at most 5 seconds) until ZEM has ended.
quit_session() {
  tm send-keys -t zem -l quit
  tm send-keys -t zem Enter
  for _ in $(seq 50); do
    tm has-session -t zem 2>/dev/null || break
    sleep 0.1
  done
}
