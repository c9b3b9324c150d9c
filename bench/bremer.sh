#!/usr/bin/env bash
# Times Bremer supports by TBR swapping (bench_bremer) on the best tree of
# "mult=replications 10 hold 1" (seed 1) of the bundled 500-taxon matrix, with one tree of buffer
# space: absolute supports ("subopt 10; bsupport!0 0;") and relative ones
# ("subopt 10x0.5; bsupport[!0 0;") beside a "bbreak" of the same tree (one TBR pass without
# improvement), in wall and CPU time (getrusage). No other program computes them for comparison.
# Goals: absolute supports within 3 times the time of the pass, relative within 10 times.
# Usage: bench/bremer.sh [build folder] [runs]   (default build, 3)
set -euo pipefail
target=bench_bremer
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_bremer" "$here/examples/zilla.dat" "${2:-3}" 2>/dev/null
