# Shared by the tests that run ZEM at a real terminal: tmux on a socket of its own, a window of
# 100 columns (or as many as given) and the given number of lines, the standard output (where "log
# stdout" sends the log) kept in stdout.txt. Sourced as
#   . "$CMD_TESTS/_tmux_session.sh" NAME [LINES [COLUMNS]]
# (the runner sets CMD_TESTS); a missing tmux skips the test (status 77). ZEM starts at once,
# with the words of ZEM_ARGS (quoted for the shell) as its command line and the settings of
# ZEM_ENV (such as HOME=folder) in its environment, when the test sets them first;
# start_session starts it again after it has ended.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-$1-test-$$"
session_lines=${2:-30}
session_columns=${3:-100}
tm() { tmux -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1' EXIT

out="$PWD/stdout.txt"
: >"$out"
# TERM=screen: its description comes with every ncurses; LINES and COLUMNS would override the
# size of the window.
start_session() {
  tm -f /dev/null new-session -d -x "$session_columns" -y "$session_lines" -s zem \
    "unset LINES COLUMNS; ${ZEM_ENV:-} TERM=screen exec '$ZEM' ${ZEM_ARGS:-} >>'$out'" || exit 1
}
start_session

pane() { tm capture-pane -p -t zem 2>/dev/null; }

# Waits (at most 20 seconds, for a loaded machine) until the screen shows a line matching the
# pattern (n times).
wait_for() {
  for _ in $(seq 200); do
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

# Waits (at most 20 seconds) until ZEM has ended; 1 when it has not.
wait_ended() {
  for _ in $(seq 200); do
    tm has-session -t zem 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Types "quit" and waits until ZEM has ended.
quit_session() {
  tm send-keys -t zem -l quit
  tm send-keys -t zem Enter
  wait_ended
}
