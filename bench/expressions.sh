#!/usr/bin/env bash
# Times «length[0]» in a macro loop after a search on the bundled 500-taxon matrix
# (bench_expressions): on the packed fast path while the search's packing is in place, and by
# full optimization once the packing is released; beside them the packed score alone. Median
# microseconds per call, wall and CPU. Goal: at most 40 us per call on the packed path.
# Usage: bench/expressions.sh [build folder] [calls per run (1000)] [runs (9)]
set -euo pipefail
target=bench_expressions
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_expressions" "$here/examples/zilla.dat" "${2:-1000}" "${3:-9}" 2>/dev/null
