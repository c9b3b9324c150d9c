#!/usr/bin/env bash
# Times "tcomp" on 100 Wagner trees of the bundled 500-taxon matrix (bench_compare): RF over all
# pairs, triplets of one reference against the 99 others, and the clustering information
# distance over 20 trees; and, when R with phangorn is installed, phangorn's RF.dist on the same
# 100 trees in the same run, with the ratio of the times per pair.
# Usage: bench/compare.sh [build folder]   (default build; builds the bench_compare target there)
set -euo pipefail
target=bench_compare
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_compare" "$here/examples/zilla.dat" "$work/trees.tre" 2>/dev/null | tee "$work/zem.txt"
if ! Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then
    echo "phangorn: not installed (R with phangorn gives the comparison)"
    exit 0
fi
Rscript "$here/bench/compare_phangorn.R" "$work/trees.tre" | tee "$work/r.txt"
ours=$(sed -n 's/^tcomp<.*; \([0-9.]*\) s wall, \([0-9.]*\) s CPU per pair.*/\2/p' "$work/zem.txt")
theirs=$(sed -n 's/^phangorn RF.dist.*; \([0-9.]*\) s wall, \([0-9.]*\) s CPU per pair.*/\2/p' "$work/r.txt")
awk -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "phangorn RF.dist / tcomp< per pair (CPU): %.2f times the time\n", b / a }'
