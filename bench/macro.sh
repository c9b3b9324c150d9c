#!/usr/bin/env bash
# Times the macro language (bench_macro): loop passes per second of «loop 1 N set x 'x'+#1;
# stop», and the cost of a reference to a variable among 10 and among 1,000 named ones, in
# wall and CPU time. Goals: 500,000 passes a second on one core; a reference among 1,000
# names within 1.2 times one among 10.
# Usage: bench/macro.sh [build folder] [passes]   (default build, 1000000)
set -euo pipefail
target=bench_macro
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_macro" "${2:-1000000}" 2>/dev/null
