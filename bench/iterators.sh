#!/usr/bin/env bash
# Times the macro iterators (bench_iterators): body runs per second of "sprit" and "tbrit" on a
# random binary tree of 100 taxa and of "bandb" on 9 taxa (146,598 bodies), with an empty body
# and with «copytree 0;», in wall and CPU time. Goals: at least 50,000 empty body runs a second
# on one core; "bandb" on 9 taxa with an empty body in at most 3 s.
# Usage: bench/iterators.sh [build folder] [runs]   (default build, 3)
set -euo pipefail
target=bench_iterators
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_iterators" "$work" "${2:-3}" 2>/dev/null
