#!/usr/bin/env bash
# Times the packing of complexes of linked characters (bench_links): a complex of six members
# and 2,048 recoded states with a dynamic link, its triangle inequality checked in full, and
# 200 complexes of three members on 500 taxa, in wall and CPU time. Goals: 1 s or less for the
# first, 50 ms or less for the second.
# Usage: bench/links_pack.sh [build folder] [runs]   (default build, 3)
set -euo pipefail
target=bench_links
source "$(dirname "$0")/bench_setup.sh"
"$build/bench_links" "$work" "${2:-3}" 2>/dev/null
