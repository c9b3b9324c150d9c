#!/usr/bin/env bash
# Times the native matrix reader on the bundled 500-taxon, 1,398-site DNA matrix: one run of
# ZEM reads it 20 times (each read replaces the last) and the figure is the mean per read.
# Usage: bench/read_zilla.sh [path to zem]   (default build/zem)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
zem=${1:-$here/build/zem}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/examples/zilla.dat" "$work/"
cd "$work"
reads=20
cmds=""
for _ in $(seq $reads); do cmds+="proc zilla.dat; "; done
start=$(date +%s.%N)
"$zem" bground "$cmds zzz;" </dev/null >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$reads" \
    'BEGIN { printf "read zilla.dat (500 x 1398): %.1f ms per read\n", (e - s) * 1000 / n }'
