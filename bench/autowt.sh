#!/usr/bin/env bash
# Builds bench_autowt (bench/autowt.cpp) and runs it on Dikow 2009 from the corpus (88 taxa,
# 220 characters) under "vodu + 3": the score of one Wagner tree (seconds, reconstructions
# enumerated, branches pruned, characters at the time limit) and a "bbreak" from it within a
# limit of seconds (default 300). Goals: no character at the time limit, the score under 1 s,
# "bbreak" under 5 minutes on one core.
# Usage: bench/autowt.sh [build folder] [seconds allowed to bbreak]
set -euo pipefail
target=bench_autowt
source "$(dirname "$0")/bench_setup.sh"
matrix=${AUTOWT_MATRIX:-/work/shared/data/corpus/morpho/Dikow2009.nex}
cp "$matrix" "$work/"
cd "$work"
"$build/$target" "$(basename "$matrix")" "${2:-300}" 2>/dev/null
