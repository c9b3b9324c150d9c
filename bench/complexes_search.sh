#!/usr/bin/env bash
# "mult" of 20 replicates on 100 taxa with 30 complexes of three linked characters (a
# character whose state 0 makes two dependents inapplicable), evolved on a random tree, against
# the same data with the complexes turned into step-matrix characters by "smatrix &". Prints
# the CPU seconds of both runs (median of 3), their best scores and the ratio. Goal: the run
# with complexes takes at most twice the converted run's time. The scores differ by design:
# a complex does not count as homoplasy the steps by which its members first arise when the
# outgroup lacks the structure (two per such complex here), while the step matrix does.
# Usage: bench/complexes_search.sh [build folder]
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
cd "$work"
python3 - <<'PY' >complexes.dat
import random
random.seed(63)
taxa, complexes = 100, 30
# A random tree as parent links, grown by splitting random leaves.
parent, leaves, nodes = {}, [0], 1
while len(leaves) < taxa:
    leaf = leaves.pop(random.randrange(len(leaves)))
    for _ in range(2):
        parent[nodes] = leaf
        leaves.append(nodes)
        nodes += 1
order = sorted(parent)
rows = {t: [] for t in leaves}
for _ in range(complexes):
    state = {0: (random.randrange(2), random.randrange(2), random.randrange(2))}
    for v in order:
        a, b, c = state[parent[v]]
        if random.random() < 0.08: a = 1 - a
        if random.random() < 0.15: b = 1 - b
        if random.random() < 0.15: c = 1 - c
        state[v] = (a, b, c)
    for t in leaves:
        a, b, c = state[t]
        rows[t] += [str(a), '-' if a == 0 else str(b), '-' if a == 0 else str(c)]
print("xread\n%d %d" % (3 * complexes, taxa))
for i, t in enumerate(leaves):
    print("t%d %s" % (i, " ".join(rows[t])))
print(";")
# Names: "smatrix &" turns a character named sup_B (states absent, present) with the
# characters named sub_B... into one step-matrix character. Zero-padded bases, so that no base
# is the beginning of another.
print("cnames")
for k in range(complexes):
    print("{%d sup_s%02d absent present;" % (3 * k, k))
    for m, part in ((1, "a"), (2, "b")):
        print("{%d sub_s%02d_%s %s0 %s1;" % (3 * k + m, k, part, part, part))
print(";")
rules = " ".join("xlinks %d:0 < %d - > < %d - >;" % (3 * k, 3 * k + 1, 3 * k + 2)
                 for k in range(complexes))
open("rules.txt", "w").write(rules)
PY
rules=$(cat rules.txt)
run="log stdout; xlinks=3; proc complexes.dat; $rules"
# Without links enabled before reading, "smatrix &" converts instead of linking.
plain="log stdout; proc complexes.dat; smatrix &;"
search="rseed 1; hold 100; mult=rep 20; zzz;"
best() { "$build/zem" bground "$1" </dev/null 2>/dev/null | grep '^Best score (' | tail -1; }
linked=$(zem_cpu "$run $search")
converted=$(zem_cpu "$plain $search")
echo "with complexes:   ${linked} s  $(best "$run $search")"
echo "converted:        ${converted} s  $(best "$plain $search")"
awk -v a="$linked" -v b="$converted" 'BEGIN { printf "ratio: %.2f (goal: at most 2)\n", (b > 0 ? a / b : 0) }'
