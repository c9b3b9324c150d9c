# At a terminal an error ends only the command: a "force" that fails part-way leaves no
# constraints at all (the listing shows "const - ;" and they cannot be switched on), and a
# search under constraints is refused before any stored tree is checked, discarded or
# changed (the trees listed afterwards are those read, one of them breaking the constraint). Runs ZEM at a real terminal (tmux, on a socket of its own); the log goes to
# the standard output, which is kept in a file.
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup installs it)"
  exit 77
fi
sock="zem-force-test-$$"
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
type_command 'proc _eight.dat'
wait_for '^Matrix (4x8'
type_command 'taxname ='
type_command 'force +[Ant Bee] = (Ant (Bee Cat))'
wait_for 'tree-constraints'
type_command 'constrain ='
type_command 'force +[Bee Cat] -[Dog Eel] +[Fox Gnu]'
wait_for '^Must define all positive'
type_command 'force'
wait_for '^const - ;'
type_command 'constrain ='
wait_for '^Cannot activate constraints'
type_command 'tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant (Bee Dog) (Cat Eel) (Fox Gnu Hen))'
wait_for 'trees read'
type_command 'force +[Bee Cat]'
wait_for 'positive constraints'
type_command 'constrain ='
type_command 'mult'
wait_for '^Constrained searches are not available'
type_command 'constrain -'
type_command 'tplot'
wait_for '^Tree 1:'
tm send-keys -t zem -l quit
tm send-keys -t zem Enter
for _ in $(seq 50); do
  tm has-session -t zem 2>/dev/null || break
  sleep 0.1
done
cat "$out"
