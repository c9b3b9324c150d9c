# Single prunings against a count by brute force: 24 sets of 10 rooted trees of 14 taxa (a
# random tree whose wandering taxa or cherries move within nearby groups in each copy, with a
# group collapsed now and then), made here with a fixed seed. For every child of every polytomy
# of more than three children in the strict consensus, the script restricts the trees to the
# polytomy's taxa without that child and counts the groups common to all of them beyond those
# the consensus already has: the gain. "prunnelsen &" must list exactly the children with a
# positive gain, each with that gain, and "prunnelsen *" (which judges them without the reduced
# trees of the listing) must store one tree for each.
export LC_ALL=C
[ -x /usr/bin/python3 ] || { echo "python3 is needed"; exit 77; }
/usr/bin/python3 - "$ZEM" <<'PY'
import random, re, subprocess, sys

NT, TREES, SETS = 14, 10, 24
rng = random.Random(20240612)


def attach(parent, x, below, joint):
    # joint, on the edge above `below`, takes x and below as children
    parent[joint] = parent[below]
    parent[below] = joint
    parent[x] = joint


def random_tree():
    # parent of every node; taxa 0..NT-1, internal nodes from NT; the root has parent None
    parent = {0: NT, 1: NT, NT: None}
    for t in range(2, NT):
        attach(parent, t, rng.choice(list(parent)), NT + t - 1)
    return parent


def children(parent):
    kids = {v: [] for v in parent}
    for v, p in parent.items():
        if p is not None:
            kids[p].append(v)
    return kids


def taxa_below(parent):
    kids = children(parent)
    memo = {}

    def walk(v):
        if v not in memo:
            memo[v] = 1 << v if v < NT else sum(walk(k) for k in kids[v])
        return memo[v]

    for v in parent:
        walk(v)
    return memo


def move(parent, x, home):
    # x and its subtree go to a random edge outside it within the taxa of home; its old parent
    # becomes the joint
    p = parent[x]
    if p is None:
        return
    rest = [v for v in children(parent)[p] if v != x]
    sets = taxa_below(parent)
    out = [v for v in parent if v != p and not (sets[v] & sets[x]) and not (sets[v] & ~home)]
    if len(rest) != 1 or not out:
        return
    parent[rest[0]] = parent[p]
    attach(parent, x, rng.choice(out), p)


def collapse(parent):
    inner = [v for v in parent if v >= NT and parent[v] is not None]
    v = rng.choice(inner)
    for u in parent:
        if parent[u] == v:
            parent[u] = parent[v]
    del parent[v]


def newick(parent):
    kids = children(parent)
    root = next(v for v in parent if parent[v] is None)

    def text(v):
        return str(v) if v < NT else "(" + " ".join(text(k) for k in sorted(kids[v])) + ")"

    return text(root)


def groups(parent):
    # the non-root groups of a tree, as taxon masks
    sets = taxa_below(parent)
    return {sets[v] for v in parent if v >= NT and parent[v] is not None}


def restrict(gs, s):
    size = bin(s).count("1")
    return {g & s for g in gs if 1 < bin(g & s).count("1") < size}


sets = []
for k in range(SETS):
    base = random_tree()
    cherries = [v for v in base if v >= NT and base[v] is not None
                and all(c < NT for c in children(base)[v])]
    wanderers = rng.sample(range(NT), rng.randint(1, 3))
    if k % 2:
        wanderers.append(rng.choice(cherries))
    # each wanders within the group two or three nodes above it of at most half the taxa
    sizes = taxa_below(base)
    homes = []
    for w in wanderers:
        h = w
        for _ in range(rng.randint(2, 3)):
            if base[h] is not None and bin(sizes[base[h]]).count("1") <= NT // 2:
                h = base[h]
        homes.append(sizes[h])
    trees = []
    for i in range(TREES):
        t = dict(base)
        for w, h in zip(wanderers, homes):
            if rng.random() < 0.7:
                move(t, w, h)
        if rng.random() < 0.15:
            collapse(t)
        trees.append(t)
    sets.append(trees)

commands = ["xread / 2 %d; hold 100; macro=; var: a; taxname-;" % NT]
for k, trees in enumerate(sets):
    commands.append("keep 0; tread %s;" % " * ".join(newick(t) for t in trees))
    commands.append("quote set %d; prunnelsen &; prunnelsen *; keep %d; nelsen *;" % (k, TREES))
    commands.append("loop 0 nnodes[%d] set a anc[%d #1]; quote anc #1 'a'; stop" % (TREES, TREES))
commands.append("")
open("sets.run", "w").write("\n".join(commands))
subprocess.run([sys.argv[1], "bground", "log log.txt; proc sets.run; zzz;"],
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
log = open("log.txt").read().split("\nset ")[1:]

for k, trees in enumerate(sets):
    text = log[k]
    # the consensus as ZEM numbers it, for the node numbers of the listing
    cons = {int(a): int(b) for a, b in re.findall(r"^anc (\d+) (\d+)", text, re.M)}
    cons = {v: (None if v == NT else a) for v, a in cons.items() if v < NT or v == NT or a}
    listed = {}
    for node, body in re.findall(r"^Node (\d+) \(\d+-tomy\) \n(.*?)(?=^Node |^Consensus|\Z)",
                                 text, re.M | re.S):
        listed[int(node)] = {int(c): int(g) for c, g in
                             re.findall(r"^    (\d+) \((\d+) nodes gained\)", body, re.M)}
    gs = [groups(t) for t in trees]
    kids = children(cons)
    sizes = taxa_below(cons)
    common = set.intersection(*gs)
    expected, faults = {}, []
    if {sizes[v] for v in cons if v > NT} != common:
        faults.append("the consensus differs")
    for v in cons:
        if v < NT or len(kids[v]) <= 3:
            continue
        expected[v] = {}
        for a in kids[v]:
            keep = sizes[v] & ~sizes[a]
            now = set.intersection(*(restrict(g, keep) for g in gs))
            had = {g for g in common if g & keep == g and g != sizes[v]}
            if len(now) > len(had):
                expected[v][a] = len(now) - len(had)
    if listed != expected:
        faults.append("listed %s, expected %s" % (listed, expected))
    saved = int(re.search(r"^(\d+) trees saved", text, re.M).group(1))
    if saved != sum(len(e) for e in expected.values()):
        faults.append("stored %d trees" % saved)
    children_tried = sum(len(kids[v]) for v in expected)
    gains = sum(len(e) for e in expected.values())
    print("set %2d: %d polytomies, %d children, %d with a gain: %s"
          % (k + 1, len(expected), children_tried, gains, "; ".join(faults) or "listed"))
PY
