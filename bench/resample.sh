#!/usr/bin/env bash
# Times "resample" on Zilla (examples/zilla.dat: 500 taxa, 1,398 characters): 100 replicates of
# the standard bootstrap and of jackknifing, each replicate one Wagner tree swapped by TBR
# ("[mult=replications 1 hold 1;]"), on one core. For each: the CPU seconds (user + system) of
# the whole run, of the replicates alone (less a run that only reads the data) and per
# replicate, and the peak memory. When R with phangorn is installed, also the CPU time of 10
# replicates of phangorn's bootstrap.phyDat (random addition, then optim.parsimony) on the same
# data (bench/resample_phangorn.R), per replicate, and how many times longer it takes than ZEM.
# Usage: bench/resample.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
data="$here/examples/zilla.dat"
# CPU seconds (user + system) and peak memory (MB) of one run of ZEM on core 0.
zem_run() {
    taskset -c 0 /usr/bin/time -f '%U %S %M' -o "$work/t.txt" "$build/zem" bground "$1" \
        </dev/null >"$work/out.txt" 2>&1
    awk '{ printf "%.2f %.1f\n", $1 + $2, $3 / 1024 }' "$work/t.txt"
}
read -r base base_mb <<<"$(zem_run "proc $data; zzz;")"
printf '%-6s %6s %10s %10s %9s %8s\n' method reps "total s" "replic. s" "s/rep" "peak MB"
per_rep=0
for method in boot jak; do
    read -r total mb <<<"$(zem_run "log stdout; proc $data; rseed 1; resample $method replications 100 [mult=replications 1 hold 1;]; zzz;")"
    grep -q "Average group support" "$work/out.txt" || { echo "$method: no summary"; cat "$work/out.txt"; exit 1; }
    reps=$(awk -v a="$total" -v b="$base" 'BEGIN { printf "%.2f", a - b }')
    each=$(awk -v a="$reps" 'BEGIN { printf "%.3f", a / 100 }')
    [ "$method" = boot ] && per_rep=$each
    printf '%-6s %6s %10s %10s %9s %8s\n' "$method" 100 "$total" "$reps" "$each" "$mb"
done
echo "goal: 100 replicates in 15 s or less on one core"
if Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then
    ph=$(taskset -c 0 Rscript "$here/bench/resample_phangorn.R" "$here/tests/oracle" "$data")
    ph_each=$(awk -v a="$ph" 'BEGIN { printf "%.3f", a / 10 }')
    ratio=$(awk -v a="$ph_each" -v b="$per_rep" 'BEGIN { printf "%.1f", a / b }')
    echo "phangorn bootstrap.phyDat: 10 replicates $ph s CPU, $ph_each s per replicate;" \
        "$ratio times ZEM's bootstrap replicate"
else
    echo "phangorn: not installed (R with phangorn gives the comparison)"
fi
