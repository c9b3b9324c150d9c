#!/usr/bin/env bash
# Times "lmrealign rftra" and "lmrealign pairlin" on the 50 ape skulls of tests/data/lm_apes50.dat
# (8 landmarks in 2-D): CPU milliseconds per alignment (user + system, median of 3 runs of 20
# readings and alignments) with the time of the readings taken off. Goals: at most 50 ms each.
# Then "lmrealign tree 0 cycles 3 level 2" along the first tree of
# tests/oracle/landmark_apes50.tre (median of 3 single runs, the reading taken off), and the
# landmark length (unit factors) before and after. Goal: at most 5 s.
# Usage: bench/lmrealign.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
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
{
    sed '$d' "$here/tests/data/lm_apes50.dat"
    echo ";"
    echo "tread $(head -1 "$here/tests/oracle/landmark_apes50.tre" | tr ',' ' ' | tr -d ';');"
} >apes50_tree.dat
base=$(zem_cpu "proc apes50_tree.dat; zzz;")
took=$(zem_cpu "proc apes50_tree.dat; lmrealign tree 0 cycles 3 level 2; zzz;")
awk -v a="$took" -v b="$base" 'BEGIN { printf "lmrealign tree 0 cycles 3 level 2: %.2f s\n", a - b }'
"$build/zem" bground "log stdout; proc apes50_tree.dat; lmark factors =1 0; macro=; macfloat 3; var: l;
set l lmscore[0]; quote length before 'l'; lmrealign tree 0 cycles 3 level 2;
set l lmscore[0]; quote length after 'l'; zzz;" </dev/null | grep '^length'
