#!/usr/bin/env bash
# Matrix transformations and tree shapes: "alltrees *" with 20 taxa (127,912 rooted shapes;
# goal at most 1 s) and "riddup" on zilla.dat (goal at most 50 ms). Each figure is the CPU
# seconds of a run with the command less those of the same run without it (medians of 3).
# "kleex" on 128 taxa by 2,000 binary characters (goal at most 5 s): 95% of the characters are
# groups of one random tree, the rest random splits (seed 67).
# Usage: bench/transform.sh [build folder]
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
cd "$work"
zilla=$here/examples/zilla.dat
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
python3 - "$work/cliques.dat" <<'PY'
import random, sys
rng = random.Random(67)
n, nc = 128, 2000
nodes = [frozenset([t]) for t in range(n)]
groups = []
while len(nodes) > 1:
    a, b = rng.sample(range(len(nodes)), 2)
    joined = nodes[a] | nodes[b]
    nodes = [x for i, x in enumerate(nodes) if i not in (a, b)] + [joined]
    if len(joined) < n - 1:
        groups.append(joined)
chars = [rng.choice(groups) if rng.random() < 0.95 else
         frozenset(rng.sample(range(n), rng.randint(2, n - 2))) for _ in range(nc)]
with open(sys.argv[1], "w") as f:
    f.write(f"xread 'compatible splits'\n{nc} {n}\n")
    for t in range(n):
        f.write(f"t{t} " + "".join("1" if t in c else "0" for c in chars) + "\n")
    f.write(";\nproc/;\n")
PY
saved=$("$build/zem" bground "log stdout; mxram 200; proc $work/cliques.dat; kleex; zzz;" </dev/null 2>/dev/null | grep -o "Saved [0-9]* clique trees" || true)
echo "kleex (128 x 2,000, $saved): $(diff_cpu "log stdout; mxram 200; proc $work/cliques.dat;" "kleex;") s (goal: at most 5)"
