# The tree-shape comparison against an independent count: on random trees of 6 to 30 taxa,
# after "shpcomp + =" the reported RF distance times 2n - 6 must equal the number of internal
# nodes other than the root, in either relabelled tree, whose bipartition of the taxa is not one
# of the other tree's, terminal branches included (counted here from the trees as written), and cost 0 must hold exactly
# when that number is 0; two random labellings of one shape must reach cost 0. Then the cost
# that "shpcomp =" reports against a Fitch count: every group of each relabelled tree, as a
# binary character (its taxa 1, the rest 0), is optimized on the other relabelled tree as
# written, polytomies included; the steps above one, summed over both trees, must equal the
# reported best cost, and the similarity must be 1 - cost / G, where G sums min(inside,
# outside) - 1 over the groups of the two trees (random pairs of 5 to 40 taxa, some with
# polytomies, under several seeds).
export LC_ALL=C
/usr/bin/python3 - "$ZEM" <<'PY'
import random, re, subprocess, sys
zem = sys.argv[1]
rng = random.Random(68)

def random_tree(labels, poly=False):
    nodes = [str(x) for x in labels]
    while len(nodes) > 1:
        k = 3 if poly and len(nodes) > 3 and rng.random() < 0.3 else 2
        picked = [nodes.pop(rng.randrange(len(nodes))) for _ in range(k)]
        nodes.append("(%s)" % " ".join(picked))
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

# The final line's match and the two trees as written, or (None, None) after saying why.
def relabelled(n, trees, commands, measure):
    out = run(n, trees, commands)
    m = re.search(r"Best final cost (\d+), %s: ([\d.]+)" % measure, out)
    written = re.search(r"Tread 'set of 2 trees' \n([^;]*);", out)
    trees = written.group(1).split("*") if written else []
    if not m or len(trees) != 2:
        print("n=%d: no result\n%s" % (n, out))
        return None, None
    return m, trees

bad = 0
for n in (4, 6, 9, 15, 25, 30):
    x = random_tree(range(n))
    y = random_tree(range(n))
    m, trees = relabelled(n, [x, y], "shpcomp + = 0 1 x 2 4 3; tplot *0 1;", "RF-dist")
    if not m:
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
def parse(text):  # the children of every node, and the root
    kids, stack, root = [], [], None
    for tok in re.findall(r"\(|\)|\d+", text):
        if tok == "(":
            kids.append([])
            stack.append(len(kids) - 1)
        elif tok == ")":
            node = stack.pop()
            if stack:
                kids[stack[-1]].append(("n", node))
            else:
                root = node
        else:
            kids[stack[-1]].append(("t", int(tok)))
    return kids, root

def taxa_below(kids, node, memo):
    if node not in memo:
        s = set()
        for kind, x in kids[node]:
            s |= {x} if kind == "t" else taxa_below(kids, x, memo)
        memo[node] = s
    return memo[node]

def fitch_steps(kids, root, inside):
    def down(node):  # (state set, steps)
        z = o = steps = 0
        for kind, x in kids[node]:
            if kind == "t":
                s = {1} if x in inside else {0}
            else:
                s, st = down(x)
                steps += st
            z += 0 not in s
            o += 1 not in s
        if o < z:
            return {1}, steps + o
        if z < o:
            return {0}, steps + z
        return {0, 1}, steps + z
    return down(root)[1]

def cost_of(a, b, n):
    total, most = 0, 0
    for (ka, ra), (kb, rb) in ((a, b), (b, a)):
        memo = {}
        for g in (taxa_below(ka, v, memo) for v in range(len(ka)) if v != ra):
            most += min(len(g), n - len(g)) - 1
            s = fitch_steps(kb, rb, g)
            total += s - 1 if s >= 2 else 0
    return total, most

for n, poly, seed in ((5, False, 3), (8, True, 5), (12, False, 7), (12, True, 11),
                      (20, True, 13), (40, False, 17), (40, True, 19)):
    x, y = random_tree(range(n), poly), random_tree(range(n), poly)
    m, trees = relabelled(n, [x, y], "rseed %d; shpcomp = 0 1 x 2 3 3; tplot *0 1;" % seed,
                          "similarity")
    if not m:
        bad = 1
        continue
    cost, most = cost_of(parse(trees[0]), parse(trees[1]), n)
    reported, similarity = int(m.group(1)), float(m.group(2))
    ok = reported == cost and abs(similarity - (1 - cost / most)) <= 0.0005
    print("n=%d%s: %s" % (n, " with polytomies" if poly else "",
                          "cost and similarity as counted" if ok else
                          "reported %d %.3f, counted %d of %d" % (reported, similarity, cost, most)))
    bad |= not ok
sys.exit(bad)
PY
