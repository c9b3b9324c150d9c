#!/usr/bin/env bash
# Times the pruning commands on 20 Wagner trees of the 60-taxon Zilla slice of the tests
# (tests/data/minmax_zilla_slice.dat, "mult=wagner replications 20 keepall", seed 1):
# "prunnelsen", "prunnelsen !" and "prunnelsen +" on the 20 trees and "prunnelsen +" on the
# first two, best wall and CPU time of 20 runs (100 for the two trees) (bench_prune); then,
# when R with phangorn is installed, phangorn's mast(rooted = TRUE) of the same two trees in
# the same run, and the ratio of the times.
# Goal: the exact agreement subtree of two trees no slower than mast.
# Usage: bench/prune.sh [build folder]   (default build; builds the bench_prune target)
set -euo pipefail
target=bench_prune
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_prune" "$here/tests/data/minmax_zilla_slice.dat" "$work/two.tre" 2>/dev/null |
    tee "$work/zem.txt"
if ! Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then
    echo "phangorn: not installed (R with phangorn gives the comparison)"
    exit 0
fi
Rscript "$here/bench/prune_mast.R" "$work/two.tre" | tee "$work/r.txt"
wall() { sed -n "s/^$1.* \([0-9.]*\) ms wall.*/\1/p" "$2"; }
cpu() { sed -n "s/^$1.* \([0-9.]*\) ms CPU.*/\1/p" "$2"; }
ours_wall=$(wall "prunnelsen + (trees 0 and 1)" "$work/zem.txt")
ours_cpu=$(cpu "prunnelsen + (trees 0 and 1)" "$work/zem.txt")
mast_wall=$(wall "phangorn mast" "$work/r.txt")
mast_cpu=$(cpu "phangorn mast" "$work/r.txt")
awk -v w="$ours_wall" -v c="$ours_cpu" -v mw="$mast_wall" -v mc="$mast_cpu" \
    'BEGIN { printf "mast / prunnelsen + (two trees): %.1f times the wall time, %.1f times the CPU time\n", mw / w, mc / c }'
