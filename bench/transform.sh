#!/usr/bin/env bash
# Matrix transformations and tree shapes: "alltrees *" with 20 taxa (127,912 rooted shapes;
# goal at most 1 s) and "riddup" on zilla.dat (goal at most 50 ms). Each figure is the CPU
# seconds of a run with the command less those of the same run without it (medians of 3).
# "kleex" on 128 taxa by 2,000 characters joins when that command is built.
# Usage: bench/transform.sh [build folder]
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
cd "$work"
zilla=$here/../shared/data/zilla.dat
[ -f "$zilla" ] || zilla=/work/shared/data/zilla.dat
diff_cpu() {  # diff_cpu BASE COMMAND: CPU seconds of COMMAND after BASE, less those of BASE
    local with without
    with=$(zem_cpu "$1 $2 zzz;")
    without=$(zem_cpu "$1 zzz;")
    awk -v a="$with" -v b="$without" 'BEGIN { d = a - b; printf "%.3f", d < 0 ? 0 : d }'
}
shapes="log stdout; mxram 200; rseed 1; xread / 10 20; hold 130000;"
count=$("$build/zem" bground "$shapes alltrees *; zzz;" </dev/null 2>/dev/null | grep -o "Generated [0-9]* tree-shapes" || true)
echo "alltrees * (20 taxa, $count): $(diff_cpu "$shapes" "alltrees *;") s (goal: at most 1)"
echo "riddup (zilla.dat):        $(diff_cpu "log stdout; proc $zilla;" "riddup;") s (goal: at most 0.05)"
