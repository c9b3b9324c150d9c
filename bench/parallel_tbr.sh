#!/usr/bin/env bash
# Parallel TBR against serial TBR on the bundled 500-taxon matrix (examples/zilla.dat): for
# seeds 1 to 10 a Wagner tree ("mult=wagner rep 1"), swapped keeping one tree by "pzem again
# ... /swap 0" in a job of 4 tasks over MPI (the master and a pool under mpiexec; the tasks
# hold the data before the swap starts), and in a job of one task, which runs the ordinary TBR
# swapper of "bbreak" (the serial swap, same tree, same score). Both times are task 0's own,
# from the start of its swap command to its end, which it writes when ZEM_PTBR_TIME is set
# (the master's orders and collection wait for polls of seconds).
# Prints both times and scores per seed, the load, and the medians.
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

# A job of TASKS tasks swapping the Wagner tree of the seed: task 0's time and the score. With
# one task the job runs the ordinary TBR swapper of "bbreak" (the serial swap).
ptbr_job() {  # seed tasks
    ZEMTEST=ptbr-$$-$RANDOM ZEM_PTBR_TIME=1 timeout 120 mpiexec -disable-auto-cleanup -n 1 \
        "$build/zem" bground "log stdout; proc zilla.dat; hold 10; rseed $1;
mult=wagner rep 1 hold 1; pzem begin p1 $2 = return; pzem wait p1;
pzem again p1 /swap 0 = return text; pzem get p1; zzz;" : \
        -n "$2" "$build/zem" mpi_slaveproc </dev/null >parallel.txt 2>&1 || true
    awk '/P-TBR task 0: [0-9.]+ s/ { t = $4 }
        /Parallel TBR-swapper, score/ { s = $NF }
        END { print (t == "" ? "-" : t), (s == "" ? "-" : s) }' parallel.txt
}

(
    cd "$ptbr_work"
    rm -f serial.times parallel.times
    echo "Parallel TBR of a Wagner tree of Zilla (500 taxa), 4 tasks over MPI, against one task"
    echo "(TBR as \"bbreak\"; load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
    for seed in 1 2 3 4 5 6 7 8 9 10; do
        read -r s_secs s_score < <(ptbr_job "$seed" 1)
        read -r p_secs p_score < <(ptbr_job "$seed" 4)
        printf 'seed %i: serial %s s (score %s), parallel %s s (score %s)\n' \
            "$seed" "$s_secs" "$s_score" "$p_secs" "$p_score"
        [ "$s_secs" = - ] || echo "$s_secs" >>serial.times
        [ "$p_secs" = - ] || echo "$p_secs" >>parallel.times
    done
    median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else if (NR) print (v[NR / 2] + v[NR / 2 + 1]) / 2; else print 0 }'; }
    s=$(median serial.times)
    p=$(median parallel.times)
    awk -v s="$s" -v p="$p" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
        printf "median: serial %.4f s, parallel %.4f s, ratio %.2f (goal 0.5 or less; load average at the end: %s)\n", s, p, p / s, l }'
)
