# The heuristic taxon matching under user-set correspondences against an exact enumeration
# (the cost of tests/oracle/make_taxmatch_heuristic_oracle.py over every correspondence the
# clauses allow): on the pairs heur_K, "/X1 = Y2 /Y2 = X1" pins X1 to Y2 (the two may still
# stay unmatched), with penalties 0 and 1. "matchtax ! &" must report the least cost of the
# allowed correspondences and list, for every unshared taxon, exactly its partners in them.
export LC_ALL=C
for k in 1 2 3 4 5; do
    "$ZEM" bground "log stdout; proc heur_$k.tnt; rseed 1;
        matchtax ! :0 [50] & 0 1 /X1 = Y2 /Y2 = X1; matchtax ! :1 & 0 1 /X1 = Y2 /Y2 = X1;
        zzz;" </dev/null >run_$k.txt 2>&1 || echo "pair $k: zem failed"
done
ORACLE="$CMD_TESTS/../oracle" /usr/bin/python3 - 1 2 3 4 5 <<'PY'
import os, re, sys
sys.path.insert(0, os.environ["ORACLE"])
from make_matchtax_oracle import correspondences
from make_taxmatch_heuristic_oracle import leaves, mrp_cost, prune

def parse(text):
    stack, cur = [], []
    for tok in re.findall(r"\(|\)|[^()\s]+", text):
        if tok == "(":
            stack.append(cur)
            cur = []
        elif tok == ")":
            node = tuple(cur)
            cur = stack.pop()
            cur.append(node)
        else:
            cur.append(tok)
    return cur[0]

bad = 0
for k in sys.argv[1:]:
    lines = open("heur_%s.tnt" % k).read().split("tread\n")[1].splitlines()
    ta, tb = parse(lines[0].rstrip(" *")), parse(lines[1].rstrip(";"))
    a_only = sorted(t for t in leaves(ta) if t.startswith("X"))
    b_only = sorted(t for t in leaves(tb) if t.startswith("Y"))
    unshared = len(a_only) + len(b_only)
    allowed = []
    for corr in correspondences(a_only, b_only):
        back = {b: a for a, b in corr.items()}
        if corr.get("X1", "Y2") != "Y2" or back.get("Y2", "X1") != "X1":
            continue
        rb = prune(tb, set(leaves(tb)), back)
        allowed.append((corr, mrp_cost(ta, rb) + mrp_cost(rb, ta)))
    text = open("run_%s.txt" % k).read()
    blocks = re.findall(r"Heuristic matchings \(best score: (-?\d+)\)\n((?:   .*\n)*)", text)
    if len(blocks) != 2:
        print("pair %s: %d lists, want 2" % (k, len(blocks)))
        bad = 1
        continue
    for p, (score, block) in zip((0, 1), blocks):
        values = [cost - (2 * p + 4) * len(corr) for corr, cost in allowed]
        least = min(values)
        want_best = least + (p + 1) * unshared + 2 * min(len(a_only), len(b_only))
        want = {t: set() for t in a_only + b_only}
        for (corr, _), v in zip(allowed, values):
            if v != least:
                continue
            back = {b: a for a, b in corr.items()}
            for t in a_only:
                want[t].add(corr.get(t, "?"))
            for t in b_only:
                want[t].add(back.get(t, "?"))
        got = {}
        for line in block.splitlines():
            m = re.match(r"   (\S+) \(x\d+\): (.*)$", line)
            got[m.group(1)] = set(x for x in m.group(2).split(", ") if x)
        if int(score) != want_best:
            print("pair %s, penalty %d: best %s, want %d" % (k, p, score, want_best))
            bad = 1
        if got != want:
            print("pair %s, penalty %d: partners %s, want %s" % (k, p, got, want))
            bad = 1
        print("pair %s, penalty %d: best %s; X1: %s" % (k, p, score, ", ".join(sorted(got.get("X1", ())))))
if not bad:
    print("heuristic matchings under clauses agree with the exact enumeration")
PY
