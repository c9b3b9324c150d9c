#!/usr/bin/env bash
# Times the script library's iterators with a callback returning 1 (bench_cscript_callbacks):
# travtree "up+" callbacks a second on a 500-taxon tree, swaptree rearrangements a second (types
# 0 and 2) on a 100-taxon tree, combine calls a second. Goals on one core: 1,000,000 callbacks
# and 100,000 rearrangements a second.
# Usage: bench/cscript_callbacks.sh [build folder] [travtree walks]   (default build, 4000)
set -euo pipefail
target=bench_cscript_callbacks
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_cscript_callbacks" "${2:-4000}" 2>/dev/null
