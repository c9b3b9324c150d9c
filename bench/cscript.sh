#!/usr/bin/env bash
# Times the C-script interpreter (bench_cscript): simple statements a second, calls a second
# of fib(25), calls a second of a function taking and returning structs by value and the time
# of an empty run, in wall and CPU time. Goal: 20 million simple statements a second on one core.
# Usage: bench/cscript.sh [build folder] [loop passes]   (default build, 5000000)
set -euo pipefail
target=bench_cscript
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_cscript" "${2:-5000000}" 2>/dev/null
