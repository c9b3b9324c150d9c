#!/usr/bin/env bash
# Times "lmrealign rftra" and "lmrealign pairlin" on the 50 ape skulls of tests/data/lm_apes50.dat
# (8 landmarks in 2-D): CPU milliseconds per alignment (user + system, median of 3 runs of 20
# readings and alignments) with the time of the readings taken off. Goals: at most 50 ms each.
# Usage: bench/lmrealign.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
build=$(cd "$build" && pwd)
export LC_ALL=C
cp "$here/tests/data/lm_apes50.dat" "$work/"
cd "$work"
runs=20
repeat() { for i in $(seq $runs); do printf 'proc lm_apes50.dat; %s ' "$1"; done; }
base=$(zem_cpu "$(repeat '') zzz;")
for method in rftra pairlin; do
    took=$(zem_cpu "$(repeat "lmrealign $method;") zzz;")
    awk -v m="$method" -v a="$took" -v b="$base" -v n="$runs" \
        'BEGIN { printf "lmrealign %-8s %6.2f ms (reading the matrix: %.2f ms)\n", m, (a - b) * 1000 / n, b * 1000 / n }'
done
