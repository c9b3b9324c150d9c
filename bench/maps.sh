#!/usr/bin/env bash
# Times "apo [-" (the synapomorphies common to the trees, listed per consensus node) on the trees
# of "mult=replications 10 hold 20" (seed 1) on the bundled 500-taxon matrix, beside "apo -" of
# one of them, "apo [" (the common synapomorphies drawn) and "map" of all 1,398 characters on one
# tree, drawn and listed (bench_maps), in wall and CPU time (getrusage). Goal: "apo [-" on N
# trees no slower than N times "apo -" of one tree.
# Usage: bench/maps.sh [build folder] [runs]   (default build, 3)
set -euo pipefail
target=bench_maps
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_maps" "$here/examples/zilla.dat" "${2:-3}" 2>/dev/null
