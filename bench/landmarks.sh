#!/usr/bin/env bash
# Builds bench_landmarks (bench/landmarks.cpp) and times, on the 50 ape skulls of
# tests/data/lm_apes50.dat (8 landmarks in 2-D) and the first tree of
# tests/oracle/landmark_apes50.tre, the landmark data preparation under implied weighting
# (default minima included) and one landmark score of the tree: median wall and CPU
# milliseconds and mean CPU milliseconds over 21 runs. Goals: at most 10 ms per score, 100 ms
# per preparation.
# Then "mult=replications 5 hold 1" (seed 1) on the same 50 skulls, serial and with "lmark
# threads 2" and 4, each in a process of its own: wall seconds, CPU seconds and the best score.
# Goals: serial at most 30 s; 2 threads at least 1.6 and 4 threads at least 2.5 times faster.
# (A count N asked for runs N workers up to 3 and three quarters of it above; 4 runs 3. The
# main thread is worker 0, so N workers are N threads at work. The load average is printed:
# on a loaded machine the pool's jobs wait for their slowest worker.)
# Usage: bench/landmarks.sh [build folder] [repetitions]
set -euo pipefail
target=bench_landmarks
source "$(dirname "$0")/bench_setup.sh"
cd "$here"
"$build/$target" tests/data/lm_apes50.dat tests/oracle/landmark_apes50.tre "${2:-21}" 2>/dev/null

ninja -C "$build" zem >/dev/null
echo "mult=replications 5 hold 1 on tests/data/lm_apes50.dat ($(nproc) CPUs, load$(cut -d" " -f1-3 /proc/loadavg | sed "s/^/ /")):"
for threads in 0 2 4; do
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$work/t.txt" "$build/zem" bground "log $work/mult.log; \
        proc tests/data/lm_apes50.dat; rseed 1; lmark threads $threads; \
        mult=replications 5 hold 1; quit;" </dev/null >/dev/null 2>&1 && status=0 || status=$?
    end=$(date +%s.%N)
    best=$(grep -o 'Best score[^0-9]*[0-9.]*' "$work/mult.log" | tail -1 | grep -o '[0-9.]*$' | sed 's/\.$//' ||
        true)
    awk -v t="$threads" -v a="$start" -v b="$end" -v best="${best:-?}" -v status="$status" \
        -v cpu="$(tail -1 "$work/t.txt" | awk '{ printf "%.2f", $1 + $2 }')" \
        'BEGIN { printf "  threads %s: %.2f s wall, %s s CPU, best score %s%s\n",
                 t == 0 ? "serial" : t, b - a, cpu, best,
                 status == 0 ? "" : " (exit status " status ")" }'
done
