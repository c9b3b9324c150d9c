#!/usr/bin/env bash
# Times "lik" (Jukes-Cantor, branch lengths optimised from the parsimony start, default passes)
# on the bundled 500-taxon rbcL matrix and its neighbour-joining tree (bench/zilla_nj.tre, made
# by bench/likelihood_phangorn.R), "rseed 1". Figures: CPU seconds (user + system, median of
# 3) with the time of reading the matrix and the tree taken off, and the -lnL reached; then,
# when R with phangorn is present, pml and optim.pml(optEdge = TRUE) on the same tree.
# Then "lik" on the simulated saturated 4-state matrix of tests/oracle (three trees), its -lnL
# beside phangorn's stored optimum and its CPU seconds.
# Usage: bench/likelihood.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
cp "$here/examples/zilla.dat" "$work/"
tr ',' ' ' <"$here/bench/zilla_nj.tre" | sed 's/^/tread /' >"$work/nj.run"
cd "$work"
start="mxram 300; proc zilla.dat; proc nj.run; rseed 1;"
base=$(zem_cpu "$start zzz;")
took=$(zem_cpu "$start lik; zzz;")
value=$("$build/zem" bground "log stdout; $start lik; zzz;" </dev/null 2>/dev/null | grep '^Ln lik')
echo "lik on the neighbour-joining tree of zilla.dat (500 taxa, 1398 characters):"
echo "  $value"
awk -v a="$took" -v b="$base" 'BEGIN { printf "  %.2f s (reading the matrix and the tree: %.2f s)\n", a - b, b }'
if command -v Rscript >/dev/null && Rscript -e 'library(phangorn)' >/dev/null 2>&1; then
    echo "  $(Rscript "$here/bench/likelihood_phangorn.R" time "$here/bench/zilla_nj.tre" zilla.dat)"
fi
# Saturated morphological data: the simulated 4-state matrix of tests/oracle/lik_sim.dat on its
# three trees, beside phangorn's best optimum stored in tests/oracle/lik_morph.tsv.
echo "lik on the simulated 4-state matrix (40 taxa, 120 characters, long branches), rseed 1:"
cp "$here/tests/oracle/lik_sim.dat" "$work/"
cd "$work"
awk -F'\t' '$1 == "sim" { gsub(",", " ", $6); print $2 "\t" $3 "\t" $6 }' \
    "$here/tests/oracle/lik_morph.tsv" | while IFS=$'\t' read -r kind optimum tree; do
    start="proc lik_sim.dat; tread $tree rseed 1;"
    base=$(zem_cpu "$start zzz;")
    took=$(zem_cpu "$start lik; zzz;")
    value=$("$build/zem" bground "log stdout; $start lik; zzz;" </dev/null 2>/dev/null |
        sed -n 's/^Ln lik (tree 0) = \([0-9.]*\).*/\1/p')
    awk -v k="$kind" -v v="$value" -v o="$optimum" -v a="$took" -v b="$base" \
        'BEGIN { printf "  %-6s -lnL %.4f (phangorn %.4f) in %.2f s\n", k, v, o, a - b }'
done
