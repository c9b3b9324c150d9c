#!/usr/bin/env bash
# Times score(T) and score(T, C) of the script library a thousand times each on Zilla after a
# short search, against full_tree_score (and one character's down-pass) called directly
# (bench_cscript_scores). Goal: a whole-tree call within 10% of full_tree_score's own time.
# Usage: bench/cscript_scores.sh [build folder] [calls]   (default build, 1000)
set -euo pipefail
target=bench_cscript_scores
source "$(dirname "$0")/bench_setup.sh"
cd "$here"
"$build/bench_cscript_scores" examples/zilla.dat "${2:-1000}" 2>/dev/null
