# A comparison whose questions about taxa and characters are answered at the keyboard of a
# terminal (tmux), recorded in a decisions file with "(t?c? >ans)"; the run replayed from it
# with "(t?c? <ans)" in the background reads no key and writes the same combined file byte for
# byte. Skipped where tmux is missing.
export LC_ALL=C
command -v tmux >/dev/null || { echo "tmux not found"; exit 77; }
export TERM=${TERM:-xterm}
T="tmux -L zemdcomp$$"
trap '$T kill-server 2>/dev/null' EXIT
here=$(pwd)
# wait_for TEXT: polls the terminal until TEXT shows (10 s at most).
wait_for() {
    for _ in $(seq 1 100); do
        $T capture-pane -p -t rec | grep -q "$1" && return 0
        sleep 0.1
    done
    echo "timed out waiting for: $1"
    $T capture-pane -p -t rec
    exit 1
}
$T new-session -d -s rec -x 120 -y 40 "cd '$here' && '$ZEM' 'log rec.log;'; touch rec.done; sleep 5"
wait_for 'zem'
$T send-keys -t rec -l 'dcomp (t?c? >ans) out.dat _dc_new.dat _dc_old.dat'
$T send-keys -t rec '\;' Enter
wait_for 'are they the same ?'
$T send-keys -t rec y
wait_for 'same character ?'
$T send-keys -t rec n
wait_for 'Final combined'
$T send-keys -t rec zzz '\;' Enter
for _ in $(seq 1 100); do [ -f rec.done ] && break; sleep 0.1; done
echo "decisions file:"
od -An -c ans
mv out.dat recorded.dat
"$ZEM" bground "log stdout; dcomp (t?c? <ans) out.dat _dc_new.dat _dc_old.dat; zzz;" </dev/null >/dev/null 2>&1
echo "replay status $?"
cmp out.dat recorded.dat && echo "combined files equal"
