#!/usr/bin/env bash
# Sectorial searches on the bundled 500-taxon matrix: "sectsch" on the tree of "mult=replications
# 1 hold 1" for seeds 1 to 5, with the settings in force after the data are read and with larger
# sectors (two sets of options), with every sector analysed by "mult" one recursion level deeper
# ("[ mult ; ]"), and with exclusive sectors ("xss"); per seed the steps gained, the time (wall
# and CPU) and the sectors analysed per CPU
# second, then the median score and the time of replicate and search together. Goal: a median
# score of 16,543 or better within 2 s in all (replicate included) on one core; for "xss" a
# median of 16,541 or better within 3 s in all. The fixed pinion ("pfijo = chunksize 100 numsels 5"
# from the same tree) runs last: every seed must improve its start tree, with a median of
# 16,545 or better within 10 s in all on one core.
# Usage: bench/sectsch.sh [build folder]   (default build; builds the bench_sectsch target there)
set -euo pipefail
target=bench_sectsch
source "$(dirname "$0")/bench_setup.sh"
for options in "" "minsize 45 maxsize 100 increase 50 godrift 60 drift 3" \
    "minsize 45 maxsize 200 increase 40 selfactor 60 starts 2 godrift 100 drift 4" \
    "[ mult ; ]" "xss" "pfijo = chunksize 100 numsels 5"; do
    case "$options" in
    pfijo*) echo "$options on examples/zilla.dat after mult=replications 1 hold 1" ;;
    *) echo "sectsch${options:+=$options} on examples/zilla.dat after mult=replications 1 hold 1" ;;
    esac
    for seed in 1 2 3 4 5; do
        "$build/bench_sectsch" "$here/examples/zilla.dat" "$options" "$seed" 2>/dev/null
    done | tee "$work/runs.txt" | sed 's/^/  /'
    # The median of the final scores, and the time of replicate and search together.
    median=$(sed 's/.*\(sectsch\|pfijo\) \([0-9]*\).*/\2/' "$work/runs.txt" | sort -n | sed -n 3p)
    awk -v median="$median" '{ t = $NF; sub(/ s CPU.*/, "", t); t = $(NF - 2) + 0; sum += t; if (t > most) most = t }
         END { printf "  median score %s; replicate and search together %.3f s CPU on average, %.3f s at most\n", median, sum / NR, most }' "$work/runs.txt"
done
