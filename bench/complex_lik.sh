#!/usr/bin/env bash
# Likelihood with complexes of linked characters. Packing for likelihood of one complex of 64
# states (6 binary characters, a rule on each of five that restricts nothing) and of one of 256
# states (8 characters): the eigen decomposition of the rate matrix, the 31 buffered matrices
# of transition probabilities and the priors, measured as "vlinks & &0 0" (the priors) less
# reading the same data; then the likelihood of a random tree of 100 taxa ("length &",
# branch lengths optimized) with the 64-state complex, against the same characters unlinked.
# CPU seconds, medians of 3. Goals: packing 0.2 s or less (64 states) and 10 s or less (256).
# Usage: bench/complex_lik.sh [build folder]
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
cd "$work"
python3 - <<'PY'
import random
random.seed(65)
taxa = 100
for n in (6, 8):
    with open("m%d.dat" % n, "w") as f:
        f.write("xread\n%d %d\n" % (n, taxa))
        for t in range(taxa):
            f.write("t%d %s\n" % (t, "".join(str(random.randrange(2)) for _ in range(n))))
        f.write(";\n")
    open("r%d.txt" % n, "w").write(
        "xlinks %s;" % " ".join("0:0 < %d 0 1 >" % k for k in range(1, n)))
nodes = ["t%d" % i for i in range(taxa)]
while len(nodes) > 1:
    a = nodes.pop(random.randrange(len(nodes)))
    b = nodes.pop(random.randrange(len(nodes)))
    nodes.append("(%s %s)" % (a, b))
open("t100.tre", "w").write("tread " + nodes[0] + ";\n")
PY
zem_cpu() {
    for i in 1 2 3; do
        /usr/bin/time -f '%U %S' -o "$work/t.txt" "$build/zem" bground "$1" </dev/null >/dev/null 2>&1
        awk '{ printf "%.3f\n", $1 + $2 }' "$work/t.txt"
    done | sort -n | sed -n 2p
}
diff_s() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
for n in 6 8; do
    base="log stdout; mxram 1000; report-; xlinks=8; proc m$n.dat; $(cat r$n.txt)"
    packed=$(zem_cpu "$base vlinks & &0 0; quit;")
    read=$(zem_cpu "$base quit;")
    echo "packing, $((1 << n)) states: $(diff_s "$packed" "$read") s (goal: $([ "$n" = 6 ] && echo 0.2 || echo 10) s or less)"
done
linked="log stdout; report-; xlinks=8; proc m6.dat; $(cat r6.txt) proc t100.tre; length &; quit;"
plain="log stdout; report-; xlinks=8; proc m6.dat; proc t100.tre; length &; quit;"
echo "likelihood, 100 taxa, one complex of 64 states: $(zem_cpu "$linked") s;" \
     "its 6 characters unlinked: $(zem_cpu "$plain") s"
