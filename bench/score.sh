#!/usr/bin/env bash
# Times the score of one random 500-taxon binary tree on the bundled matrix: full optimization
# and the packed engine (bench_score), and, when R with phangorn is installed, phangorn's
# fitch() on the same tree and data in the same run, with the ratio of the times.
# Usage: bench/score.sh [build folder]   (default build; builds the bench_score target there)
set -euo pipefail
target=bench_score
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_score" "$here/examples/zilla.dat" "$work/tree.tre" 2>/dev/null | tee "$work/zem.txt"
# The packed scores and insertions under implied weighting (k = 10, set before the data are
# read) and under extended implied weighting with a weighting set per codon position.
for after in "" "xvodu =; xvodu ] / 1:2:3;"; do
    "$build/bench_score" "$here/examples/zilla.dat" "" "vodu =; vodu 10;" "$after" 2>/dev/null
done
if ! Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then
    echo "phangorn: not installed (R with phangorn gives the comparison)"
    exit 0
fi
Rscript "$here/bench/score_phangorn.R" "$here/examples/zilla.dat" "$work/tree.tre" | tee "$work/r.txt"
ours=$(sed -n 's/^packed score.*: *\([0-9.]*\) us per tree.*/\1/p' "$work/zem.txt")
theirs=$(sed -n 's/^phangorn fitch().* \([0-9.]*\) ms per call.*/\1/p' "$work/r.txt")
awk -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "phangorn fitch() / packed score: %.0f times the time\n", b * 1000 / a }'
