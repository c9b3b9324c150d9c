# Largest agreement subtrees against a count by brute force: 12 sets of 7 rooted trees of 11
# taxa (a random tree and six copies moved by up to two SPR moves, some with collapsed
# groups), made here with a fixed seed. For every subset of the taxa the script restricts the
# trees and keeps the largest subsets on which all of them agree. "prunnelsen + *" must store
# exactly one tree per such subset, each the trees restricted to it; "prunnelsen !" must never
# report more taxa than the largest.
export LC_ALL=C
[ -x /usr/bin/python3 ] || { echo "python3 is needed"; exit 77; }
/usr/bin/python3 - "$ZEM" "$CMD_TESTS/dcomp" <<'PY'
import random, re, subprocess, sys
sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, sys.argv[2])
from _tree_file import read_trees

NT, TREES, SETS = 11, 7, 12
rng = random.Random(20240611)


def random_tree():
    # parent of every node; taxa 0..NT-1, internal nodes from NT; the root has parent None
    parent = {0: NT, 1: NT, NT: None}
    nxt = NT + 1
    for t in range(2, NT):
        nxt = attach(parent, t, rng.choice(list(parent)), nxt)
    return parent


def attach(parent, x, below, nxt):
    # a new node on the edge above `below` takes x and below as children
    parent[nxt] = parent[below]
    parent[below] = nxt
    parent[x] = nxt
    return nxt + 1


def children(parent):
    kids = {v: [] for v in parent}
    for v, p in parent.items():
        if p is not None:
            kids[p].append(v)
    return kids


def below(parent, v):
    kids = children(parent)
    out, todo = set(), [v]
    while todo:
        u = todo.pop()
        out.add(u)
        todo += kids[u]
    return out


def spr(parent):
    # x and its subtree move to an edge outside it; its old parent p becomes the new joint
    x = rng.choice([v for v in parent if parent[v] is not None])
    p = parent[x]
    rest = [v for v in children(parent)[p] if v != x]
    if len(rest) != 1:
        return
    parent[rest[0]] = parent[p]
    parent[x] = None
    inside = below(parent, x)
    b = rng.choice([v for v in parent if v not in inside and v != p])
    parent[p] = parent[b]
    parent[b] = p
    parent[x] = p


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


def nested(parent):
    kids = children(parent)
    root = next(v for v in parent if parent[v] is None)

    def walk(v):
        return v if v < NT else [walk(k) for k in kids[v]]

    return walk(root)


def clusters_of(node):
    # node: nested lists of taxon numbers; returns the taxon mask and the non-root clusters
    out = []

    def walk(n):
        if isinstance(n, int):
            return 1 << n
        m = 0
        for k in n:
            m |= walk(k)
        out.append(m)
        return m

    whole = walk(node)
    return whole, {m for m in out if m != whole and bin(m).count("1") > 1}


def restrict(clusters, s):
    size = bin(s).count("1")
    return frozenset(c & s for c in clusters if 1 < bin(c & s).count("1") < size)


sets = []
for k in range(SETS):
    base = random_tree()
    trees = []
    for i in range(TREES):
        t = dict(base)
        for _ in range(rng.randint(0, 2) if i else 0):
            spr(t)
        if k % 3 == 2 and rng.random() < 0.5:
            collapse(t)
        trees.append(t)
    sets.append(trees)

commands = ["xread / 2 %d; hold 4000;" % NT]
for k, trees in enumerate(sets):
    commands.append("keep 0; tread %s;" % " * ".join(newick(t) for t in trees))
    commands.append("quote set %d; prunnelsen ! &; prunnelsen + *;" % k)
    commands.append("tsave *s%d.tre; save %d.; tsave/;" % (k, TREES))
open("sets.run", "w").write("\n".join(commands) + "\n")
subprocess.run([sys.argv[1], "bground", "log log.txt; proc sets.run; zzz;"],
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
log = open("log.txt").read().split("\nset ")[1:]

for k, trees in enumerate(sets):
    cl = [clusters_of(nested(t)) for t in trees]
    full = (1 << NT) - 1
    best, found = 0, []
    for s in sorted(range(1, full + 1), key=lambda m: -bin(m).count("1")):
        n = bin(s).count("1")
        if n < best:
            break
        r = restrict(cl[0][1], s)
        if all(restrict(c, s) == r for _, c in cl[1:]):
            best = n
            found.append(s)
    sizes = re.findall(r"^Agreement subtree has (\d+) taxa", log[k], re.M)
    approx, exact = int(sizes[0]), int(sizes[1])
    stored = read_trees("s%d.tre" % k)
    masks = [clusters_of(t) for t in stored]
    faults = []
    if exact != best:
        faults.append("reports %d taxa" % exact)
    kept = sorted(m for m, _ in masks)
    # When the bounds settle the size before any search, one of the subtrees is stored.
    one = "agreement subtree is trivial" in log[k] and len(kept) == 1 and kept[0] in found
    if kept != sorted(found) and not one:
        faults.append("stores %d trees, not the %d taxon sets" % (len(masks), len(found)))
    if any(c != restrict(cl[0][1], m) for m, c in masks):
        faults.append("stores a tree other than the restriction")
    if approx > best:
        faults.append("approximate finds %d taxa" % approx)
    print("set %2d: %d largest agreement subtrees of %d taxa: %s"
          % (k + 1, len(found), best, "; ".join(faults) or "stored, approximate not larger"))
PY
