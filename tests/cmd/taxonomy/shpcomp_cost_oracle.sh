# The cost that "shpcomp =" reports against a count of its own: every group of each relabelled
# tree, as a binary character (its taxa 1, the rest 0), is optimized by Fitch parsimony on the
# other relabelled tree as written, polytomies included; the steps above one, summed over both
# trees, must equal the reported best cost, and the similarity must be 1 - cost / G, where G
# sums min(inside, outside) - 1 over the groups of the two trees. Random pairs of trees of 5 to
# 40 taxa, some with polytomies, under several seeds.
export LC_ALL=C
/usr/bin/python3 - "$ZEM" <<'PY'
import random, re, subprocess, sys
zem = sys.argv[1]
rng = random.Random(1104)

def random_tree(labels, poly):
    nodes = [str(x) for x in labels]
    while len(nodes) > 2:
        k = 3 if poly and len(nodes) > 3 and rng.random() < 0.3 else 2
        picked = [nodes.pop(rng.randrange(len(nodes))) for _ in range(k)]
        nodes.append("(%s)" % " ".join(picked))
    return "(%s)" % " ".join(nodes)

def parse(text):  # children lists of every node, and the root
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

def groups(kids, root):
    memo = {}
    return [taxa_below(kids, v, memo) for v in range(len(kids)) if v != root]

def fitch_steps(kids, root, inside):
    def down(node):  # (set, steps)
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
        for g in groups(ka, ra):
            most += min(len(g), n - len(g)) - 1
            s = fitch_steps(kb, rb, g)
            total += s - 1 if s >= 2 else 0
    return total, most

bad = 0
for n, poly, seed in ((5, False, 3), (8, True, 5), (12, False, 7), (12, True, 11),
                      (20, True, 13), (40, False, 17), (40, True, 19)):
    x, y = random_tree(range(n), poly), random_tree(range(n), poly)
    with open("cost_%d.tnt" % n, "w") as f:
        f.write("xread\n1 %d\n" % n)
        for t in range(n):
            f.write("t%d 0\n" % t)
        f.write(";\ntread %s*%s;\nproc/;\n" % (x, y))
    out = subprocess.run([zem, "bground", "log stdout; rseed %d; proc cost_%d.tnt; "
                          "shpcomp = 0 1 x 2 3 3; tplot *0 1; zzz;" % (seed, n)],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
    m = re.search(r"Best final cost (\d+), similarity: ([\d.]+)", out)
    written = re.search(r"Tread 'set of 2 trees' \n([^;]*);", out)
    trees = written.group(1).split("*") if written else []
    if not m or len(trees) != 2:
        print("n=%d: no result\n%s" % (n, out))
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
