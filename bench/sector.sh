#!/usr/bin/env bash
# Times the engine's services to sectors and fusing on the 500 taxa of the bundled matrix
# (bench_sector): sector re-pack plus restore for 50, 100 and 250 terminals, prepare_fuse_steps
# against tree_score mode 1, and "chkmoves" on the best tree of "mult=replications 10 hold 1".
# Usage: bench/sector.sh [build folder]   (default build; builds the bench_sector target there)
set -euo pipefail
target=bench_sector
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_sector" "$here/examples/zilla.dat" 2>/dev/null
