#!/usr/bin/env bash
# Times the minimum steps of a set of ambiguous homology found by trying every frame
# (bench_ambaln): four base groups of two characters and two later levels of three and two
# groups on 200 taxa, the best of a few runs in wall and CPU time. Goal: 2 s at most.
# Usage: bench/ambaln_frames.sh [build folder] [runs]   (default build, 5)
set -euo pipefail
target=bench_ambaln
source "$(dirname "$0")/bench_setup.sh"
cd "$work"
"$build/bench_ambaln" "${2:-5}" 2>/dev/null
