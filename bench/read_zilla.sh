#!/usr/bin/env bash
# Times the native matrix reader on the bundled 500-taxon, 1,398-site DNA matrix: one run of
# ZEM reads it 20 times (each read replaces the last) and the figures are the mean wall and CPU
# (user + system) milliseconds per read, and reads per CPU second.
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
# bash's own timer: wall, user and system seconds of the run.
TIMEFORMAT='%R %U %S'
took=$({ time "$zem" bground "$cmds zzz;" </dev/null >/dev/null 2>&1; } 2>&1)
echo "$took" | awk -v n="$reads" '{ cpu = ($2 + $3) * 1000 / n
    printf "read zilla.dat (500 x 1398): %.1f ms per read, CPU %.1f ms per read, %.1f reads per CPU second\n",
           $1 * 1000 / n, cpu, (cpu > 0 ? 1000 / cpu : 0) }'
