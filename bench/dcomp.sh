#!/usr/bin/env bash
# "dcomp" of two versions of Dikow 2009 from the corpus (88 taxa, 220 characters): the second
# has 5 % of its observed cells changed to another state (seed 59); each file carries 10 trees
# of its own (10 random-addition sequences with TBR, one tree kept from each). Prints the CPU
# seconds of one run each of "dcomp /4" (both methods of critical cells), "dcomp /0 &" (the
# Bremer differences) and "dcomp /4 &", with the Bremer step's suboptimal range and the
# critical cells counted. Goal: "dcomp /4 &" in at most 10 s on one core.
# Usage: bench/dcomp.sh [build folder]
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
matrix=${DCOMP_MATRIX:-/work/shared/data/corpus/morpho/Dikow2009.nex}
cd "$work"
/usr/bin/python3 - "$matrix" <<'PY'
import random, re, sys
text = open(sys.argv[1]).read()
body = re.search(r"MATRIX\s*(.*?);", text, re.S | re.I).group(1)
rows = {}
order = []
for line in body.split("\n"):
    p = line.split()
    if len(p) < 2:
        continue
    if p[0] not in rows:
        order.append(p[0])
        rows[p[0]] = ""
    rows[p[0]] += "".join(p[1:])
cells = {t: re.findall(r"\{[^}]*\}|\([^)]*\)|.", rows[t]) for t in order}
nc = len(cells[order[0]])
random.seed(59)
changed = {t: list(c) for t, c in cells.items()}
observed = [(t, k) for t in order[1:] for k in range(nc) if cells[t][k] in "0123456789"]
for t, k in random.sample(observed, len(observed) * 5 // 100):
    states = sorted({cells[u][k] for u in order if cells[u][k] in "0123456789"} | {"0", "1"})
    changed[t][k] = random.choice([s for s in states if s != cells[t][k]])
def write(name, table):
    with open(name, "w") as f:
        f.write("xread\n'Dikow 2009'\n%d %d\n" % (nc, len(order)))
        for t in order:
            row = "".join("[" + c[1:-1].replace(" ", "") + "]" if len(c) > 1 else c for c in table[t])
            f.write("%s %s\n" % (t, row))
        # Every character and state named, as "dcomp" requires.
        f.write(";\ncnames\n")
        for k in range(nc):
            f.write("{%d char%d %s;\n" % (k, k, " ".join("s%d" % i for i in range(10))))
        f.write(";\nproc/;\n")
write("v1.dat", cells)
write("v2.dat", changed)
PY
# Ten trees of each version, added to its file.
for v in v1 v2; do
    "$build/zem" bground "log /dev/null; p $v.dat; hold 20; rseed 1; mult = rep 10 hold 1 keepall;
        tsave *$v.tre; save; tsave /; zzz;" </dev/null >/dev/null 2>&1
    grep -v '^proc' "$v.dat" >"$v.tmp"
    sed -n '/^tread/,/;/p' "$v.tre" >>"$v.tmp"
    echo "proc/;" >>"$v.tmp"
    mv "$v.tmp" "$v.dat"
done
trees1=$(grep -c '^(' v1.dat || true)
trees2=$(grep -c '^(' v2.dat || true)
# CPU seconds of one run (user + system).
cpu() {
    /usr/bin/time -f '%U %S' -o t.txt "$build/zem" bground "$1" </dev/null >log.txt 2>/dev/null
    awk '{ printf "%.1f", $1 + $2 }' t.txt
}
echo "dcomp on Dikow 2009 (88 taxa, 220 characters, 5 % of cells changed; $trees1 and $trees2 trees)"
echo "  critical cells (\"/4\"):           $(cpu "log stdout; dcomp /4 ] out.dat v1.dat v2.dat; zzz;") s"
echo "  Bremer differences (\"/0 &\"):     $(cpu "log stdout; dcomp /0 &] out.dat v1.dat v2.dat; zzz;") s"
grep -E "Comparing bremer supports \(" log.txt || true
echo "  both (\"/4 &\"):                   $(cpu "log stdout; dcomp /4 & out.dat v1.dat v2.dat; zzz;") s (goal: at most 10)"
grep -E "critical for|evaluated by" log.txt || true
