#!/usr/bin/env bash
# Times the majority-rule consensus (standard and low-memory algorithms) and the
# frequency-difference consensus of 1,000 Wagner trees of the bundled 500-taxon matrix ("hold
# 1000; mult=wagner replications 1000 keepall", seed 1), wall and CPU time and the arena each
# takes (bench_consensus); then, when R with ape is installed, ape's consensus(p = 0.5) of the
# same trees in the same run, and the ratios of the times.
# Goals: the standard algorithm at least 10 times faster than ape, the low-memory one at least
# twice as fast, each under 20 MB of arena.
# Usage: bench/consensus.sh [build folder]   (default build; builds the bench_consensus target)
set -euo pipefail
target=bench_consensus
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_consensus" "$here/examples/zilla.dat" "$work/trees.tre" 2>/dev/null | tee "$work/zem.txt"
if ! Rscript -e 'suppressPackageStartupMessages(library(ape))' >/dev/null 2>&1; then
    echo "ape: not installed (R with ape gives the comparison)"
    exit 0
fi
Rscript "$here/bench/consensus_ape.R" "$work/trees.tre" | tee "$work/r.txt"
wall() { sed -n "s/^$1.* \([0-9.]*\) ms wall.*/\1/p" "$2"; }
cpu() { sed -n "s/^$1.* \([0-9.]*\) ms CPU.*/\1/p" "$2"; }
ape_wall=$(wall "ape consensus" "$work/r.txt")
ape_cpu=$(cpu "ape consensus" "$work/r.txt")
for algo in standard low-memory; do
    ours_wall=$(wall "majority, $algo" "$work/zem.txt")
    ours_cpu=$(cpu "majority, $algo" "$work/zem.txt")
    awk -v a="$algo" -v w="$ours_wall" -v c="$ours_cpu" -v aw="$ape_wall" -v ac="$ape_cpu" \
        'BEGIN { printf "ape / majority (%s): %.1f times the wall time, %.1f times the CPU time\n", a, aw / w, ac / c }'
done
