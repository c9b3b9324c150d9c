#!/usr/bin/python3
# Quick-pruning oracle: per taxon, the number of (group, tree) pairs in which "prunmajor" should
# credit it, found by brute force over removal sets. DendroPy reads every tree (its clusters are
# what the brute force works on), so the values do not rest on this project's tree reader.
# For a group g of the reference tree and a listed tree, a removal set R (no protected taxon,
# at most maxin = int(|g| p + 0.25) taxa of g and maxout = int((n - |g|) p + 0.25) others)
# works when the tree without R has a node whose taxa are g - R, coming from a node of two or
# more taxa of the whole tree that shares a taxon with g; its cost is wtin |R & g| + wtout
# |R - g|; the best cost is the least over every working R. The tree adds nothing when it
# holds g. Otherwise, among the working R that are exactly what one node lacks and holds in
# excess of g, the taxa of every cheapest one are credited once for the tree, and in
# frequency-difference mode also those of every one that removes taxa both inside and
# outside g.
# Writes tests/oracle/prunmajor_brute.tsv: case, mode (maj|fd), p, wtin, wtout, protected
# taxa ("-" none), the trees (Newick, ";"-joined, the first is the reference), and the totals
# per taxon (comma-separated, taxon 0 first). Run from the repository's top folder with the
# system python3 (apt-get install python3-dendropy).
import itertools
import random

import dendropy


def clusters_of(text):
    """Every node's taxa (internal nodes other than the root), from DendroPy's reading."""
    tree = dendropy.Tree.get(data=text, schema="newick", preserve_underscores=True)
    out = []

    def walk(nd, top):
        if nd.is_leaf():
            return frozenset([int(nd.taxon.label[1:])])
        s = frozenset().union(*(walk(c, False) for c in nd.child_nodes()))
        if not top:
            out.append(s)
        return s

    everything = walk(tree.seed_node, True)
    return everything, out


def random_newick(n, rng, polytomy):
    def build(taxa):
        if len(taxa) == 1:
            return "t%d" % taxa[0]
        k = 2
        if len(taxa) >= 3 and rng.random() < polytomy:
            k = 3
        rng.shuffle(taxa)
        cuts = sorted(rng.sample(range(1, len(taxa)), k - 1))
        parts = [taxa[a:b] for a, b in zip([0] + cuts, cuts + [len(taxa)])]
        return "(" + ",".join(build(p) for p in parts) + ")"

    return "(t0," + build(list(range(1, n))) + ");"


def moved(text, rng, n):
    """The tree with one taxon pruned and put beside another (by text surgery on clusters)."""
    everything, cl = clusters_of(text)
    t = rng.randrange(1, n)
    u = rng.choice([x for x in range(1, n) if x != t])
    new = set()
    for c in cl:
        d = set(c) - {t}
        if u in c:
            d.add(t)
        if 2 <= len(d) < n:
            new.add(frozenset(d))
    new.add(frozenset([t, u]))
    return newick_of_clusters(new, n)


def newick_of_clusters(cl, n):
    cl = sorted(cl, key=len)

    def build(s):
        kids = []
        rest = set(s)
        for c in sorted(cl, key=len, reverse=True):
            if c < s and c <= rest and not any(c < k for k in kids if isinstance(k, frozenset)):
                kids.append(c)
                rest -= c
        out = [build(k) for k in kids] + ["t%d" % x for x in sorted(rest)]
        return "(" + ",".join(out) + ")"

    return build(frozenset(range(n))) + ";"


def credited(g, tree_cl, n, p, wtin, wtout, protected, fd):
    maxin = int(len(g) * p + 0.25)
    maxout = int((n - len(g)) * p + 0.25)
    if g in tree_cl:
        return set()
    outside = [x for x in range(n) if x not in g and x not in protected]
    inside = [x for x in g if x not in protected]
    works = []
    for a in range(maxin + 1):
        for rin in itertools.combinations(inside, a):
            for b in range(maxout + 1):
                for rout in itertools.combinations(outside, b):
                    r = set(rin) | set(rout)
                    target = g - r
                    if any(c - r == target and c & g for c in tree_cl):
                        works.append(frozenset(r))
    # The removals that make exactly one node of the tree equal to the group.
    minimal = [r for r in works if any(r == (g ^ c) for c in tree_cl if c & g)]
    if not minimal:
        return set()
    cost = lambda r: wtin * len(r & g) + wtout * len(r - g)
    best = min(cost(r) for r in works)
    out = set()
    for r in minimal:
        if cost(r) == best or (fd and r & g and r - g):
            out |= r
    return out


def main():
    rng = random.Random(20261213)
    rows = []
    for case in range(24):
        n = rng.randrange(6, 10)
        ntrees = rng.randrange(4, 8)
        ref = random_newick(n, rng, 0.2)
        trees = [ref]
        for _ in range(ntrees - 1):
            trees.append(moved(trees[rng.randrange(len(trees))], rng, n)
                         if rng.random() < 0.7 else random_newick(n, rng, 0.2))
        fd = case % 2 == 1
        p = rng.choice([0.333, 0.333, 0.5, 0.25])
        wtin, wtout = rng.choice([(1, 1), (1, 1), (2, 1), (1, 3)])
        protected = set(rng.sample(range(n), 1)) if case % 3 == 2 else set()
        _, ref_cl = clusters_of(ref)
        all_cl = [clusters_of(t)[1] for t in trees]
        totals = [0] * n
        for g in ref_cl:
            for tree_cl in all_cl:
                for x in credited(g, tree_cl, n, p, wtin, wtout, protected, fd):
                    totals[x] += 1
        rows.append("\t".join([str(case), "fd" if fd else "maj", str(p), str(wtin), str(wtout),
                               ",".join(map(str, sorted(protected))) or "-", "".join(trees),
                               ",".join(map(str, totals))]))
    with open("tests/oracle/prunmajor_brute.tsv", "w") as f:
        f.write("case\tmode\tp\twtin\twtout\tprotected\ttrees\ttotals\n")
        for r in rows:
            f.write(r + "\n")


main()
