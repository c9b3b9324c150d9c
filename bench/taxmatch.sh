#!/usr/bin/env bash
# Times the label-switching search (bench_taxmatch): "shpcomp" on two random 200-taxon trees and
# the heuristic "matchtax !" (50 replicates) on two 100-taxon trees with 10 taxa of their own
# each, default search settings, seed 1.
# Goals: "shpcomp" in 2 s or less, "matchtax !" in 5 s or less.
# Usage: bench/taxmatch.sh [build folder]   (default build; builds the bench_taxmatch target)
set -euo pipefail
target=bench_taxmatch
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_taxmatch" "$work" 2>/dev/null
