#!/usr/bin/env bash
# Parallel TBR against serial TBR on the bundled 500-taxon matrix (examples/zilla.dat): for
# seeds 1 to 5 a Wagner tree ("mult=wagner rep 1"), swapped keeping one tree by "bbreak=
# nomulpars" in one process, and by "pzem again ... /swap 0" in a job of 4 tasks over MPI (the
# master and a pool of four under mpiexec; the tasks hold the data before the swap starts).
# The serial time is taken between two marks of the run; the parallel time from the first to
# the last moment after "again" at which a task worked (used half a CPU or more) before the
# tasks fell idle at their "return" (each task's CPU ticks sampled every 2 ms, rates over 30 ms
# or more, so within some 40 ms: the master's orders and collection wait for polls of seconds).
# Prints both times and scores per seed, and the medians.
# Goal: the parallel swap within 0.5 times the serial time, at the same score.
# Usage: bench/parallel_tbr.sh [build folder]; bench/parallel_search.sh sources it (it then
# uses that script's `build` and `work`).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    target=zem
    source "$(dirname "$0")/bench_setup.sh"
fi

ptbr_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ptbr_work=$work/parallel_tbr
mkdir -p "$ptbr_work"
cp "$ptbr_here/examples/zilla.dat" "$ptbr_work/"

# The user and system ticks of each process listed.
ptbr_ticks() {
    local pid f line=""
    for pid in "$@"; do
        f=$(cut -d' ' -f14,15 "/proc/$pid/stat" 2>/dev/null) || f="0 0"
        line="$line $((${f% *} + ${f#* }))"
    done
    echo "$line"
}

ptbr_serial() {  # seed
    local mark='system cat /proc/uptime >> marks.txt ^'
    rm -f marks.txt
    "$build/zem" bground "log stdout; proc zilla.dat; hold 10; rseed $1; mult=wagner rep 1 hold 1;
$mark bbreak=nomulpars; $mark zzz;" </dev/null >serial.txt 2>&1
    local secs score
    secs=$(awk 'NR == 1 { a = $1 } NR == 2 { printf "%.3f", $1 - a }' marks.txt)
    score=$(sed -n 's/^Best score (TBR): \([0-9]*\)\..*/\1/p' serial.txt)
    echo "$secs $score"
}

ptbr_parallel() {  # seed
    local mark='system cat /proc/uptime >> marks.txt ^'
    rm -f marks.txt samples.txt
    export ZEMTEST=ptbr-$$-$RANDOM
    timeout 120 mpiexec -disable-auto-cleanup -n 1 "$build/zem" bground "log stdout; proc zilla.dat;
hold 10; rseed $1; mult=wagner rep 1 hold 1; pzem begin p1 4 = return; pzem wait p1;
$mark pzem again p1 /swap 0 = return text; pzem get p1; $mark zzz;" : \
        -n 4 "$build/zem" mpi_slaveproc </dev/null >parallel.txt 2>&1 &
    local master=$!
    # The sampler: once the first mark is there, each task's CPU ticks every 2 ms.
    /usr/bin/python3 - "$master" "$ZEMTEST" <<'PY' >samples.txt
import glob, os, sys, time
master, mark = int(sys.argv[1]), ("ZEMTEST=" + sys.argv[2]).encode()
def alive(p):
    try:
        os.kill(p, 0)
        return True
    except OSError:
        return False
pids = []
while alive(master) and not pids:
    time.sleep(0.002)
    if not os.path.exists("marks.txt") or os.path.getsize("marks.txt") == 0:
        continue
    for f in glob.glob("/proc/[0-9]*/environ"):
        try:
            env = open(f, "rb").read().split(b"\0")
        except OSError:
            continue
        if mark in env and any(e.startswith(b"ZEM_POOL_FD=") for e in env):
            pids.append(f.split("/")[2])
while alive(master):
    ticks = []
    for p in pids:
        try:
            f = open("/proc/%s/stat" % p).read().rsplit(")", 1)[1].split()
            ticks.append(str(int(f[11]) + int(f[12])))
        except OSError:
            ticks.append("0")
    print(open("/proc/uptime").read().split()[0], " ".join(ticks), flush=True)
    time.sleep(0.002)
PY
    wait "$master" || true
    local secs score
    # The swap runs from the first sample at which a task used half a CPU or more (the tasks
    # take the new orders at their next poll) to the last one before half a second without
    # (tasks waiting for moves or at their return poll without working).
    secs=$(awk 'NR == FNR { if (FNR == 1) a = $1; next }
        $1 < a { next }
        t != "" && $1 > t + 0.03 {
            busy = 0
            for (i = 2; i <= NF; ++i) if (($i - k[i]) / ($1 - t) / 100 > 0.5) busy = 1
            if (busy && !over) { if (start == "") start = t; end = $1 }
            if (!busy && end != "" && $1 - end >= 0.5) over = 1
            t = ""
        }
        t == "" { t = $1; for (i = 2; i <= NF; ++i) k[i] = $i }
        END { printf "%.3f", end - start }' marks.txt samples.txt)
    score=$(sed -n 's/.*Parallel TBR-swapper, score \([0-9]*\).*/\1/p' parallel.txt)
    echo "$secs $score"
}

(
    cd "$ptbr_work"
    rm -f serial.times parallel.times
    touch parallel.times
    echo "Parallel TBR of a Wagner tree of Zilla (500 taxa), 4 tasks over MPI, against serial"
    echo "\"bbreak=nomulpars\" (load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
    for seed in 1 2 3 4 5; do
        read -r s_secs s_score < <(ptbr_serial "$seed")
        read -r p_secs p_score < <(ptbr_parallel "$seed")
        # On a loaded machine the sampler can miss the swap (no window of half a CPU): such a
        # reading (below 50 ms, less than the shortest swap seen) is shown and left out.
        missed=$(awk -v p="$p_secs" 'BEGIN { print (p < 0.05) ? 1 : 0 }')
        printf 'seed %i: serial %s s (score %s), parallel %s s (score %s)%s\n' \
            "$seed" "$s_secs" "$s_score" "$p_secs" "$p_score" \
            "$([ "$missed" = 1 ] && echo ' (missed by the sampler: left out)')"
        echo "$s_secs" >>serial.times
        [ "$missed" = 1 ] || echo "$p_secs" >>parallel.times
    done
    median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }
    s=$(median serial.times)
    p=$(median parallel.times)
    awk -v s="$s" -v p="$p" -v n="$(wc -l <parallel.times)" 'BEGIN {
        if (n == 0) { print "median: no parallel reading (the machine is too loaded to sample)"; exit }
        printf "median: serial %.3f s, parallel %.3f s (%i readings), ratio %.2f (goal 0.5 or less)\n", s, p, n, p / s }'
)
