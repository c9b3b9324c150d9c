#!/usr/bin/env bash
# Times "sprdiff" with its default replications between pairs of Wagner trees of the bundled
# 500-taxon matrix (100 Wagner trees, "rseed 1"; pairs 0-1, 2-3, ... 18-19), and "prunmajor"
# and "prupdn" on the 100 trees. Figures: CPU seconds (user + system)
# per pair or per command, the time of reading the matrix and building the trees taken off,
# and the moves (or the last line printed) of each. No peer computes the same rooted estimate:
# the figures are for comparing one build of ZEM with another on this machine.
# Usage: bench/sprdiff.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
cp "$here/examples/zilla.dat" "$work/"
cd "$work"
start="proc zilla.dat; rseed 1; hold 110; mult = wagner replications 100 hold 1 keepall;"
base=$(zem_cpu "$start zzz;")
pairs=""
for i in $(seq 0 2 18); do pairs="$pairs sprdiff $i $((i + 1));"; done
out=$("$build/zem" bground "log stdout; $start $pairs zzz;" </dev/null 2>/dev/null | grep '^From tree')
took=$(zem_cpu "$start $pairs zzz;")
echo "sprdiff, 10 replications, 10 pairs of Wagner trees of zilla.dat (500 taxa):"
echo "$out" | sed 's/^/  /'
awk -v a="$took" -v b="$base" 'BEGIN { printf "  %.3f s per pair (reading and 100 Wagner trees: %.2f s)\n", (a - b) / 10, b }'
# "prunmajor" ranks every taxon over the 498 groups of tree 0 and puts the three best in taxon
# group 3; "prupdn" then prunes and restores those candidates (its time is over both).
prune="prunmajor =3 0 >3;"
for command in "$prune" "$prune prupdn 3 4;"; do
    printed=$("$build/zem" bground "log stdout; $start $command zzz;" </dev/null 2>/dev/null || true)
    took=$(zem_cpu "$start $command zzz;")
    awk -v a="$took" -v b="$base" -v c="$command" 'BEGIN { printf "%s on 100 trees: %.3f s\n", c, a - b }'
    echo "$printed" | grep -v '^ *$' | tail -n 3 | sed 's/^/  /'
done
