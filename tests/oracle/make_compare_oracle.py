#!/usr/bin/python3
# Tree-comparison oracle: sets of random rooted trees with polytomies (every tree rooted on
# taxon t0; in some sets taxa missing from some trees) and, for every pair of trees, the
# values the comparison measures must give, computed here independently of ZEM:
#   - Robinson-Foulds: raw counts from DendroPy's symmetric_difference (unrooted, and rooted),
#     divided here by the normalisers of the measure;
#   - triplet distances, PCR values and leaf stability indices: a brute force over all
#     triplets with DendroPy's MRCA;
#   - clustering information distance: one split per internal node other than the root (a
#     root bipartition twice when both root children hold two or more taxa), matched with
#     scipy.optimize.linear_sum_assignment, in double precision;
#   - groups absent and their marks, OSR, group compatibility, similar groups, group-to-group
#     similarities and rough recovery: a brute force over clades.
# Writes for every set k: compare_k.dat (a matrix of the set's taxa), compare_k.tre (the trees,
# Newick, one a line) and compare_k.tsv (the values, one a line, see read_compare_oracle in
# tests/unit/consensus/compare_oracle_test.cpp); and lap_k.tsv, random integer cost matrices
# with SciPy's optimal assignment.
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_compare_oracle.py
import itertools
import math
import random
import sys

import dendropy
import numpy as np
from dendropy.calculate import treecompare
from scipy.optimize import linear_sum_assignment

OUT = "tests/oracle"
rng = random.Random(20261213)

# ---- trees as nested tuples of taxon numbers ----


def random_tree(taxa, polytomy):
    """A rooted tree of the taxa, t0 a child of the root; joins of 2 or 3 subtrees."""
    rest = [t for t in taxa if t != 0]
    parts = list(rest)
    while len(parts) > 2:
        k = 3 if len(parts) > 3 and rng.random() < polytomy else 2
        picked = rng.sample(range(len(parts)), k)
        node = tuple(parts[i] for i in picked)
        parts = [p for i, p in enumerate(parts) if i not in picked] + [node]
    if len(parts) == 2 and rng.random() < polytomy:
        return (0,) + tuple(parts)  # a root polytomy
    ingroup = tuple(parts) if len(parts) > 1 else parts[0]
    return (0, ingroup)


def clades(tree):
    """Taxon sets (frozensets) of the internal nodes, root first, one per node."""
    out = []

    def walk(node):
        if isinstance(node, int):
            return frozenset([node])
        s = frozenset().union(*(walk(c) for c in node))
        out.append(s)
        return s

    walk(tree)
    out.reverse()  # root first
    return out


def taxa_of(tree):
    return clades(tree)[0]


def newick(tree):
    if isinstance(tree, int):
        return "t%d" % tree
    return "(" + ",".join(newick(c) for c in tree) + ")"


def restrict(tree, keep):
    """The tree restricted to the kept taxa (nodes left with one child dropped)."""
    if isinstance(tree, int):
        return tree if tree in keep else None
    kids = [restrict(c, keep) for c in tree]
    kids = [k for k in kids if k is not None]
    if not kids:
        return None
    if len(kids) == 1:
        return kids[0]
    return tuple(kids)


def inner_clades(tree):
    """Clades of internal nodes other than the root, as a list (one per node)."""
    return clades(tree)[1:]


def cluster_set(tree, all_taxa):
    return {c for c in inner_clades(tree) if 2 <= len(c) < len(all_taxa)}


def contradict(a, b):
    return bool(a & b) and bool(a - b) and bool(b - a)


def names(s):
    return ",".join(str(t) for t in sorted(s))


# ---- DendroPy ----


def dendro(tree, ns, rooted):
    t = dendropy.Tree.get(data=newick(tree) + ";", schema="newick", taxon_namespace=ns,
                          rooting="force-rooted" if rooted else "force-unrooted")
    return t


def rf_raw(a, b, ns, rooted):
    ta, tb = dendro(a, ns, rooted), dendro(b, ns, rooted)
    return treecompare.symmetric_difference(ta, tb)


# ---- measures ----


def rf_values(a, b, outgroup_present):
    """Four RF values after restricting both trees to their shared taxa."""
    shared = taxa_of(a) & taxa_of(b)
    ra, rb = restrict(a, shared), restrict(b, shared)
    T = len(shared)
    ns = dendropy.TaxonNamespace()
    out = {}
    for rooted in (0, 1):
        for present in (0, 1):
            if T < 3 or (not rooted and T < 4):
                out[(rooted, present)] = 0.0
                continue
            m = rf_raw(ra, rb, ns, rooted == 1)
            if rooted:
                g = len(inner_clades(ra)) + len(inner_clades(rb))
                v = (m / g if g else 1.0) if present else m / (2 * T - 4)
            else:
                sa = splits_of(ra, shared)
                sb = splits_of(rb, shared)
                assert m == len(sa ^ sb), (m, len(sa ^ sb))
                g = len(sa) + len(sb)
                v = (m / g if g else 1.0) if present else m / (2 * T - 6)
            out[(rooted, present)] = v
    return out


def splits_of(tree, all_taxa):
    low = min(all_taxa)
    s = set()
    for c in inner_clades(tree):
        side = all_taxa - c if low in c else c
        if len(side) >= 2 and len(all_taxa - side) >= 2:
            s.add(frozenset(side))
    return s


def triplet_answers(tree, ns, taxa):
    """Per triplet (a < b < c) of the taxa: the odd member, or None when unresolved."""
    t = dendro(tree, ns, True)
    lab = {tx.label: tx for tx in t.taxon_namespace}
    mrca = {}
    for a, b in itertools.combinations(taxa, 2):
        mrca[(a, b)] = t.mrca(taxa=[lab["t%d" % a], lab["t%d" % b]])
    out = {}
    for a, b, c in itertools.combinations(taxa, 3):
        ab, ac, bc = mrca[(a, b)], mrca[(a, c)], mrca[(b, c)]
        # the pair whose MRCA lies strictly below the others' is the sister pair
        depth = {n: len(list(n.ancestor_iter())) for n in (ab, ac, bc)}
        deepest = max(depth.values())
        pairs = [p for p, n in (("ab", ab), ("ac", ac), ("bc", bc)) if depth[n] == deepest]
        if len(pairs) != 1:
            out[(a, b, c)] = None
        else:
            out[(a, b, c)] = {"ab": c, "ac": b, "bc": a}[pairs[0]]
    return out


def triplet_values(ans_a, ans_b):
    compared = wrong2 = wrong3 = resolved = 0
    for key, x in ans_a.items():
        y = ans_b[key]
        compared += 2
        if x is None and y is None:
            continue
        if x is None or y is None:
            resolved += 1
            wrong2 += 1
            wrong3 += 1
        else:
            resolved += 2
            if x != y:
                wrong2 += 2
                wrong3 += 1
    m0 = wrong2 / resolved if resolved else None
    m1 = wrong2 / compared if compared else None
    return m0, m1, wrong2, wrong3


def cid_splits(tree):
    n = len(taxa_of(tree))
    return [c for c in inner_clades(tree) if 1 <= len(c) <= n - 2]


def entropy(k, n):
    h = 0.0
    for x in (k, n - k):
        if x:
            p = x / n
            h -= p * math.log2(p)
    return h


def mutual_info(a, b, all_taxa):
    n = len(all_taxa)
    ac, bc = all_taxa - a, all_taxa - b
    total = 0.0
    for x in (a, ac):
        for y in (b, bc):
            c = len(x & y)
            if c:
                total += c / n * math.log2(n * c / (len(x) * len(y)))
    return total


def cid_value(a, b, pectinate):
    all_taxa = taxa_of(a)
    n = len(all_taxa)
    sa, sb = cid_splits(a), cid_splits(b)
    ha = sum(entropy(len(s), n) for s in sa)
    hb = sum(entropy(len(s), n) for s in sb)
    if not sa and not sb:
        return 0.0
    m = max(len(sa), len(sb))
    info = np.zeros((m, m))
    for i, x in enumerate(sa):
        for j, y in enumerate(sb):
            info[i, j] = mutual_info(x, y, all_taxa)
    rows, cols = linear_sum_assignment(info, maximize=True)
    mci = info[rows, cols].sum()
    if pectinate:
        norm = 2 * sum(entropy(k, n) for k in range(2, n - 1))
    else:
        norm = ha + hb
    return (ha + hb - 2 * mci) / norm


def groups_absent(a, b):
    """Groups of a absent from b (both restricted to shared taxa) with their marks."""
    shared = taxa_of(a) & taxa_of(b)
    ca = cluster_set(restrict(a, shared), shared)
    cb = cluster_set(restrict(b, shared), shared)
    out = {}
    for g in ca - cb:
        out[g] = 1 if any(contradict(g, h) for h in cb) else 2
    return out


def osr_value(a, b):
    # The groups of each tree counted as the absent ones are: on the taxa both trees hold.
    shared = taxa_of(a) & taxa_of(b)
    gr = len(cluster_set(restrict(a, shared), shared))
    gt = len(cluster_set(restrict(b, shared), shared))
    ar, at = groups_absent(a, b), groups_absent(b, a)
    g = gr + gt
    x = sum(1 for v in ar.values() if v == 1) + sum(1 for v in at.values() if v == 1)
    s = (gr - len(ar)) + (gt - len(at))
    if g < 1:
        return 0.0
    return 1 - ((x - s) / g * 0.5 + 0.5)


MAXGPPROP, WTOUT, WTIN = 0.333, 1, 1


def similarity(n, b, g, all_n):
    added, removed, neither = n - b, g - b, all_n + b - n - g
    lim_r = int(g * MAXGPPROP)
    lim_a = int((all_n - g) * MAXGPPROP)
    if n - g > lim_a or g - n > lim_r:
        return 0.0
    lim = min(lim_a, lim_r)
    if b == 0 or added > lim or removed > lim:
        return 0.0
    shared = min(b, neither)
    den = WTOUT * added + WTIN * removed + shared
    return shared / den if den > 0 else 0.0


def best_similarity(group, tree, all_taxa, nodes):
    """Best similarity of group among the given node clades of tree (restricted to all_taxa)."""
    best = 0.0
    for c in nodes:
        c = c & all_taxa
        best = max(best, similarity(len(c), len(c & group), len(group), len(all_taxa)))
    return best


def rough_sum(ref, tree, all_taxa):
    """Sum over ref's inner clades of their best similarity in tree (all nodes, root in)."""
    nodes = clades(tree)
    return sum(best_similarity(g & all_taxa, tree, all_taxa, nodes) for g in inner_clades(ref))


def grp_values(a, b):
    all_taxa = taxa_of(a)
    s = rough_sum(a, b, all_taxa) + rough_sum(b, a, all_taxa)
    groups = len(inner_clades(a)) + len(inner_clades(b))
    v0 = 1 - s / groups if groups else None
    n = len(all_taxa)
    v1 = (groups - s) / (2 * n - 4)
    return v0, v1


def similar_groups(a, b):
    """For each inner clade of a: the best similarity over b's non-root nodes and the clades
    reaching it (taxa absent from either tree left out)."""
    shared = taxa_of(a) & taxa_of(b)
    out = []
    for g in inner_clades(a):
        gg = g & shared
        best, which = 0.0, []
        for c in inner_clades(b):
            cc = c & shared
            s = similarity(len(cc), len(cc & gg), len(gg), len(shared))
            if s > best + 1e-12:
                best, which = s, [c]
            elif s > 0 and abs(s - best) <= 1e-12:
                which.append(c)
        out.append((g, best, which))
    return out


def compat_code(a, b):
    if a == b:
        return 3
    if not (a & b):
        return 4
    if a - b and b - a:
        return 0
    return 1 if a - b else 2


# ---- sets ----

SETS = [
    # taxa, trees, polytomy, missing-taxon probability
    dict(ntax=6, ntrees=4, poly=0.3, missing=0.0),
    dict(ntax=9, ntrees=5, poly=0.25, missing=0.0),
    dict(ntax=14, ntrees=5, poly=0.2, missing=0.0),
    dict(ntax=22, ntrees=4, poly=0.2, missing=0.0),
    dict(ntax=35, ntrees=3, poly=0.15, missing=0.0),
    dict(ntax=12, ntrees=5, poly=0.2, missing=0.12),
    dict(ntax=20, ntrees=4, poly=0.25, missing=0.1),
    # rooted anywhere: no triplets, and root bipartitions listed twice by the clustering
    # information distance
    dict(ntax=16, ntrees=5, poly=0.2, missing=0.0, anywhere=True),
]


def random_tree_anywhere(taxa, poly):
    """A rooted tree of the taxa with the root anywhere (two or three subtrees at the root)."""
    parts = list(taxa)
    while len(parts) > 3 or (len(parts) == 3 and rng.random() >= poly):
        k = 3 if len(parts) > 3 and rng.random() < poly else 2
        picked = rng.sample(range(len(parts)), k)
        node = tuple(parts[i] for i in picked)
        parts = [p for i, p in enumerate(parts) if i not in picked] + [node]
    return tuple(parts)


def related_trees(ntax, ntrees, poly, missing, anywhere=False):
    taxa = list(range(ntax))
    make = random_tree_anywhere if anywhere else random_tree
    base = make(taxa, poly)
    trees = [base]
    for _ in range(ntrees - 1):
        if rng.random() < 0.5:
            t = make(taxa, poly)
        else:
            t = shuffle_some(base, poly)
        trees.append(t)
    if missing:
        out = []
        for t in trees:
            keep = {x for x in taxa if x == 0 or rng.random() >= missing}
            r = restrict(t, keep)
            if isinstance(r, tuple) and 0 in r:
                out.append(r)
            else:
                out.append((0, r))
        trees = out
    return trees


def shuffle_some(tree, poly):
    """The tree with two taxa swapped and a node or two collapsed."""
    taxa = sorted(taxa_of(tree) - {0})
    a, b = rng.sample(taxa, 2)

    def swap(node):
        if isinstance(node, int):
            return b if node == a else a if node == b else node
        return tuple(swap(c) for c in node)

    def collapse(node, top):
        if isinstance(node, int):
            return node
        kids = []
        for c in node:
            c2 = collapse(c, False)
            if isinstance(c2, tuple) and not top and rng.random() < poly / 2:
                kids.extend(c2)
            else:
                kids.append(c2)
        return tuple(kids)

    return collapse(swap(tree), True)


def main():
    for k, s in enumerate(SETS, start=1):
        anywhere = s.get("anywhere", False)
        trees = related_trees(s["ntax"], s["ntrees"], s["poly"], s["missing"], anywhere)
        ntax = s["ntax"]
        base = "%s/compare_%d" % (OUT, k)
        with open(base + ".dat", "w") as f:
            f.write("xread 'tree comparison oracle set %d'\n1 %d\n" % (k, ntax))
            for t in range(ntax):
                f.write("t%d 0\n" % t)
            f.write(";\n")
        with open(base + ".tre", "w") as f:
            for t in trees:
                f.write(newick(t) + ";\n")
        lines = []
        same_taxa = all(taxa_of(t) == taxa_of(trees[0]) for t in trees)
        for i, j in itertools.product(range(len(trees)), repeat=2):
            a, b = trees[i], trees[j]
            if i != j:
                rf = rf_values(a, b, True)
                for (rooted, present), v in sorted(rf.items()):
                    lines.append("rf\t%d\t%d\t%d\t%d\t%.10f" % (i, j, rooted, present, v))
            if i == j:
                continue
            for g, mark in sorted(groups_absent(a, b).items(), key=lambda x: sorted(x[0])):
                lines.append("absent\t%d\t%d\t%s\t%d" % (i, j, names(g), mark))
            lines.append("osr\t%d\t%d\t%.10f" % (i, j, osr_value(a, b)))
            for g, best, which in similar_groups(a, b):
                lines.append("simgroup\t%d\t%s\t%d\t%.10f\t%s" % (
                    i, names(g), j, best, "|".join(names(c) for c in which) or "-"))
            if same_taxa:
                for pect in (0, 1):
                    lines.append("cid\t%d\t%d\t%d\t%.10f" % (i, j, pect, cid_value(a, b, pect)))
                v0, v1 = grp_values(a, b)
                lines.append("grp\t%d\t%d\t0\t%s" % (i, j, "NA" if v0 is None else "%.10f" % v0))
                lines.append("grp\t%d\t%d\t1\t%.10f" % (i, j, v1))
        if same_taxa and not anywhere:
            ns = dendropy.TaxonNamespace()
            taxa = sorted(taxa_of(trees[0]))
            others = [t for t in taxa if t != 0]
            answers = [triplet_answers(t, ns, others) for t in trees]
            for i, j in itertools.permutations(range(len(trees)), 2):
                m0, m1, w2, w3 = triplet_values(answers[i], answers[j])
                for mode, v in enumerate((m0, m1, w2, w3)):
                    lines.append("trip\t%d\t%d\t%d\t%s" % (
                        i, j, mode, "NA" if v is None else "%.10f" % v))
            # PCR values and leaf stability indices of every taxon over all trees.
            answers_all = [triplet_answers(t, ns, taxa) for t in trees]
            n = len(taxa)
            per = (n - 1) * (n - 2) / 2
            pcr = {t: 0 for t in taxa}
            lsi = {t: 0.0 for t in taxa}
            T = len(trees)
            for key in answers_all[0]:
                outs = [ans[key] for ans in answers_all]
                if outs[0] is not None and all(o == outs[0] for o in outs):
                    for t in key:
                        pcr[t] += 1
                counts = sorted((outs.count(m) for m in key), reverse=True)
                for t in key:
                    lsi[t] += (counts[0] - counts[1]) / T
            for t in taxa:
                lines.append("pcr\t%d\t%.10f" % (t, pcr[t] / per))
                lines.append("lsi\t%d\t%.10f" % (t, lsi[t] / per))
            # Rough recovery of tree 0's groups in all trees (percent).
            all_taxa = taxa_of(trees[0])
            for g in inner_clades(trees[0]):
                total = sum(best_similarity(g, t, all_taxa, clades(t)) for t in trees)
                lines.append("rfreq\t0\t%s\t%.10f" % (names(g), 100 * total / len(trees)))
        # Compatibility codes of every pair of nodes (terminals included) of trees 0 and 1.
        a, b = trees[0], trees[1]
        nodes_a = [frozenset([t]) for t in sorted(taxa_of(a))] + clades(a)
        nodes_b = [frozenset([t]) for t in sorted(taxa_of(b))] + clades(b)
        for x in nodes_a:
            for y in nodes_b:
                lines.append("gcomp\t0\t%s\t1\t%s\t%d" % (names(x), names(y), compat_code(x, y)))
        with open(base + ".tsv", "w") as f:
            f.write("\n".join(lines) + "\n")
        print("set %d: %d taxa, %d trees, %d values" % (k, ntax, len(trees), len(lines)))

    # Linear assignment: square integer matrices, SciPy's optimum (unique: wide cost ranges).
    nprng = np.random.default_rng(1213)
    with open("%s/lap_cases.tsv" % OUT, "w") as f:
        for dim, hi in ((1, 10), (2, 100), (3, 1000), (5, 10 ** 6), (8, 10 ** 6), (20, 10 ** 9),
                        (60, 10 ** 9), (150, 10 ** 12)):
            cost = nprng.integers(-hi, hi, size=(dim, dim), dtype=np.int64)
            rows, cols = linear_sum_assignment(cost)
            rowsol = [int(c) for c in cols]
            colsol = [0] * dim
            for r, c in enumerate(rowsol):
                colsol[c] = r
            f.write("case\t%d\t%d\n" % (dim, int(cost[rows, cols].sum())))
            for r in range(dim):
                f.write("\t".join(str(int(x)) for x in cost[r]) + "\n")
            f.write("rowsol\t" + "\t".join(map(str, rowsol)) + "\n")
            f.write("colsol\t" + "\t".join(map(str, colsol)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
