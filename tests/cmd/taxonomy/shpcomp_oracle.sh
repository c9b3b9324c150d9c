# The tree-shape comparison against an independent count: on random trees of 6 to 30 taxa,
# after "shpcomp + =" the reported RF distance times 2n - 6 must equal the number of internal
# nodes other than the root, in either relabelled tree, whose bipartition of the taxa is not one
# of the other tree's, terminal branches included (counted here from the trees as written), and cost 0 must hold exactly
# when that number is 0; two random labellings of one shape must reach cost 0.
export LC_ALL=C
/usr/bin/python3 - "$ZEM" <<'PY'
import random, re, subprocess, sys
zem = sys.argv[1]
rng = random.Random(68)

def random_tree(labels):
    nodes = [str(x) for x in labels]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append("(%s %s)" % (a, b))
    return nodes[0]

def run(n, trees, commands):
    with open("shp_%d.tnt" % n, "w") as f:
        f.write("xread\n1 %d\n" % n)
        for t in range(n):
            f.write("t%d 0\n" % t)
        f.write(";\ntread %s;\nproc/;\n" % "*".join(trees))
    p = subprocess.run([zem, "bground", "log stdout; proc shp_%d.tnt; %s zzz;" % (n, commands)],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return p.stdout

def clades(text):
    tokens = re.findall(r"\(|\)|\d+", text)
    stack, out = [], []
    for tok in tokens:
        if tok == "(":
            stack.append(set())
        elif tok == ")":
            s = stack.pop()
            out.append(frozenset(s))
            if stack:
                stack[-1] |= s
        else:
            stack[-1].add(int(tok))
    return out[:-1]  # every clade but the root's

bad = 0
for n in (4, 6, 9, 15, 25, 30):
    x = random_tree(range(n))
    y = random_tree(range(n))
    out = run(n, [x, y], "shpcomp + = 0 1 x 2 4 3; tplot *0 1;")
    m = re.search(r"Best final cost (\d+), RF-dist: ([\d.]+)", out)
    written = re.search(r"Tread 'set of 2 trees' \n([^;]*);", out)
    trees = written.group(1).split("*") if written else []
    if not m or len(trees) != 2:
        print("n=%d: no result\n%s" % (n, out))
        bad = 1
        continue
    full = frozenset(range(n))
    split = lambda c: min(c, full - c, key=lambda s: (len(s), sorted(s)))
    a = [split(c) for c in clades(trees[0])]
    b = [split(c) for c in clades(trees[1])]
    # a split that leaves one taxon apart is every tree's (its terminal branch)
    count = sum(len(c) > 1 and c not in set(b) for c in a) + \
        sum(len(c) > 1 and c not in set(a) for c in b)
    cost, rf = int(m.group(1)), float(m.group(2))
    ok = abs(rf * (2 * n - 6) - count) <= 0.0005 * (2 * n - 6) and (cost == 0) == (count == 0)
    print("n=%d: RF count %s as counted, cost 0 %s" % (n, "same" if ok else "DIFFERS",
                                                       "agrees" if ok else "disagrees"))
    if not ok:
        print(out, count)
        bad = 1
for n in (10, 20, 30):
    shape = random_tree(range(n))
    out = run(n, [shape, shape], "shpcomp 0 !; shpcomp 1 !; shpcomp 0 1;")
    m = re.search(r"Best final cost (\d+), similarity: ([\d.]+)", out)
    ok = m and m.group(1) == "0" and m.group(2) == "1.000"
    print("n=%d: two labellings of one shape %s" % (n, "reach cost 0" if ok else "DO NOT reach 0"))
    if not ok:
        print(out)
        bad = 1
sys.exit(bad)
PY
