#!/usr/bin/env bash
# Times the score of one random 500-taxon binary tree on the bundled matrix: full optimization
# and the packed engine (bench_score), and, when R with phangorn is installed, phangorn's
# fitch() and its prepared down-pass on the same tree and data in the same run, with the
# ratios of the CPU times. Every figure is given in wall time and in CPU time (user + system).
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
# The ratios of CPU times, which hold on a busy machine.
ours=$(sed -n 's/^packed score.*CPU \([0-9.]*\) us per tree.*/\1/p' "$work/zem.txt")
for what in "fitch()" "prepared down-pass"; do
    theirs=$(grep -F "phangorn $what:" "$work/r.txt" | sed -n 's/.*CPU \([0-9.]*\) ms per call.*/\1/p')
    awk -v a="$ours" -v b="$theirs" -v w="$what" \
        'BEGIN { printf "phangorn %s / packed score: %.0f times the CPU time\n", w, b * 1000 / a }'
done
