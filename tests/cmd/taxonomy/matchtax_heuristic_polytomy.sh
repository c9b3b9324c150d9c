# The heuristic taxon matching on a second tree with a polytomy (the pairs heur_K with the
# first internal node below the root's internal child collapsed into its parent) against an
# exact enumeration with the cost of tests/oracle/make_taxmatch_heuristic_oracle.py: the best
# score and, for every unshared taxon, its partners in the best correspondences (penalty 0).
export LC_ALL=C
ORACLE="$CMD_TESTS/../oracle" /usr/bin/python3 - 1 2 3 4 5 <<'PY'
import os, re, subprocess, sys
sys.path.insert(0, os.environ["ORACLE"])
from make_matchtax_oracle import correspondences
from make_taxmatch_heuristic_oracle import leaves, mrp_cost, newick, prune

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

def collapse_first(node, top, done):
    if isinstance(node, str):
        return node
    kids = []
    for c in node:
        if not done[0] and c is not top and not isinstance(c, str) and \
                any(not isinstance(g, str) for g in c):
            done[0] = True
            kids.extend(c)
        else:
            kids.append(collapse_first(c, top, done))
    return tuple(kids)

bad = 0
for k in sys.argv[1:]:
    head, rest = open("heur_%s.tnt" % k).read().split("tread\n")
    lines = rest.splitlines()
    ta, tb = parse(lines[0].rstrip(" *")), parse(lines[1].rstrip(";"))
    tb = collapse_first(tb, tb[1], [False])
    with open("poly_%s.tnt" % k, "w") as f:
        f.write(head + "tread\n" + newick(ta) + " *\n" + newick(tb) + ";\nproc/;\n")
    out = subprocess.run([os.environ["ZEM"], "bground",
                          "log stdout; proc poly_%s.tnt; rseed 1; matchtax ! :0 [50] & 0 1; zzz;" % k],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
    a_only = sorted(t for t in leaves(ta) if t.startswith("X"))
    b_only = sorted(t for t in leaves(tb) if t.startswith("Y"))
    scored = []
    for corr in correspondences(a_only, b_only):
        back = {b: a for a, b in corr.items()}
        rb = prune(tb, set(leaves(tb)), back)
        scored.append((corr, mrp_cost(ta, rb) + mrp_cost(rb, ta) - 4 * len(corr)))
    least = min(v for _, v in scored)
    want_best = least + len(a_only) + len(b_only) + 2 * min(len(a_only), len(b_only))
    want = {t: set() for t in a_only + b_only}
    for corr, v in scored:
        if v == least:
            back = {b: a for a, b in corr.items()}
            for t in a_only:
                want[t].add(corr.get(t, "?"))
            for t in b_only:
                want[t].add(back.get(t, "?"))
    m = re.search(r"Heuristic matchings \(best score: (-?\d+)\)\n((?:   .*\n)*)", out)
    got = {}
    for line in (m.group(2).splitlines() if m else []):
        g = re.match(r"   (\S+) \(x\d+\): (.*)$", line)
        got[g.group(1)] = set(x for x in g.group(2).split(", ") if x)
    ok = m and int(m.group(1)) == want_best and got == want
    if not ok:
        bad = 1
    print("pair %s, %s: best %s%s" % (k, newick(tb), m.group(1) if m else "none",
                                      "" if ok else " (want %d, partners %s)" % (want_best, want)))
if not bad:
    print("heuristic matchings on trees with a polytomy agree with the exact enumeration")
sys.exit(bad)
PY
