#!/usr/bin/python3
# Constraint oracle: random rooted trees of twelve taxa (polytomies, taxa missing from some
# trees, not always rooted on t0) and random positive and negative group constraints (taxa
# inside, outside or floating, some global floaters), with what each tree makes of each
# constraint, decided here with DendroPy and independently of ZEM:
#   - a positive group holds when, on the tree pruned of its floating taxa and of the taxa it
#     lacks, the taxa inside it or those outside it are a clade (no taxa, or one, count as a
#     clade; so does the whole pruned tree);
#   - a negative group can be tested when the tree holds a taxon that may lie inside (inside or
#     floating) and one that may lie outside (outside or floating); it is violated when it can
#     be tested and, by the same rule, would hold as a positive group.
# Writes constraint_k.dat (a matrix of the taxa), constraint_k.tre (the trees, Newick, one a
# line) and constraint_k.tsv: the line "force ..." that defines the constraints, then per tree
# "tree i meets c0 c1 ...": meets 1 when the tree keeps every constraint, and one cell per
# constraint as "mono *" shows it (5 fulfilled, 1 violated, 4 a negative group that cannot be
# tested).
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_constraint_oracle.py
import random

import dendropy

OUT = "tests/oracle"
rng = random.Random(20261214)
NTAX = 12
NAMES = ["t%d" % i for i in range(NTAX)]


def random_nested(taxa, polytomy):
    parts = list(taxa)
    rng.shuffle(parts)
    while len(parts) > 2:
        k = 3 if len(parts) > 3 and rng.random() < polytomy else 2
        picked = rng.sample(range(len(parts)), k)
        node = tuple(parts[i] for i in picked)
        parts = [p for i, p in enumerate(parts) if i not in picked] + [node]
    return tuple(parts)


def newick(node):
    if isinstance(node, int):
        return NAMES[node]
    return "(" + ",".join(newick(c) for c in node) + ")"


def leaves(node):
    if isinstance(node, int):
        return {node}
    return set().union(*(leaves(c) for c in node))


def nested_clades(node, out):
    if isinstance(node, int):
        return {node}
    s = set().union(*(nested_clades(c, out) for c in node))
    out.append(frozenset(s))
    return s


def is_clade(tree, taxa):
    """taxa (names) form a clade of the rooted DendroPy tree (its leaves all present)."""
    if len(taxa) <= 1:
        return True
    labels = {leaf.taxon.label for leaf in tree.leaf_node_iter()}
    if set(taxa) == labels:
        return True
    node = tree.mrca(taxon_labels=list(taxa))
    return {leaf.taxon.label for leaf in node.leaf_iter()} == set(taxa)


def holds_as_positive(newick_text, present, inside, outside):
    """The inside or the outside taxa present form a clade once the others are pruned."""
    ins = [NAMES[t] for t in sorted(present & inside)]
    outs = [NAMES[t] for t in sorted(present & outside)]
    if len(ins) <= 1 or len(outs) <= 1:
        return True
    tree = dendropy.Tree.get(data=newick_text, schema="newick", rooting="force-rooted",
                             preserve_underscores=True)
    keep = set(ins) | set(outs)
    tree.prune_taxa([tx for tx in tree.taxon_namespace if tx.label not in keep])
    tree.prune_leaves_without_taxa()
    tree.suppress_unifurcations()
    return is_clade(tree, ins) or is_clade(tree, outs)


def relabel(node, mapping):
    if isinstance(node, int):
        return mapping[node]
    return tuple(relabel(c, mapping) for c in node)


def without(node, gone):
    """The tree with the taxa in gone removed (nodes left with one child suppressed)."""
    if isinstance(node, int):
        return None if node in gone else node
    kids = [c for c in (without(c, gone) for c in node) if c is not None]
    if not kids:
        return None
    return kids[0] if len(kids) == 1 else tuple(kids)


def make_set(k):
    # Trees near a base tree (two taxa swapped, some taxa missing) and random ones, so that
    # groups hold in some trees and fail in others.
    base = random_nested(range(NTAX), 0.2)
    base_clades = []
    nested_clades(base, base_clades)
    while True:  # three taxa no two of which are a clade of the base tree
        rare = rng.sample(range(NTAX), 3)
        if all(frozenset(p) not in base_clades
               for p in ((rare[0], rare[1]), (rare[0], rare[2]), (rare[1], rare[2]))):
            break
    trees = []
    for i in range(30):
        if i % 4 == 3:
            t = random_nested(range(NTAX), 0.3)
        else:
            mapping = list(range(NTAX))
            if i % 2:
                a, b = rng.sample(range(NTAX), 2)
                mapping[a], mapping[b] = mapping[b], mapping[a]
            t = relabel(base, mapping)
        if i % 3 == 2:
            t = without(t, set(rng.sample(rare, rng.randint(1, 3))))
        trees.append(t)
    # Positive groups: clades of the base tree, a few changed, some with floaters; negative
    # ones: a random set, and two of the taxa that some trees lack (untestable there).
    pool = []
    nested_clades(base, pool)
    pool = [c for c in pool if 2 <= len(c) <= NTAX - 2]
    constraints = []  # (kind, inside, floating)
    for j in range(3):
        inside = set(rng.choice(pool))
        if rng.random() < 0.1:
            inside ^= {rng.randrange(NTAX)}
        floating = set()
        if rng.random() < 0.4:
            floating = set(rng.sample(sorted(set(range(NTAX)) - inside), rng.randint(1, 2)))
        constraints.append(("+", inside, floating))
    constraints.append(("-", set(rng.sample(range(NTAX), rng.randint(2, 4))), set()))
    constraints.append(("-", set(rng.sample(rare, 2)), set()))
    pos_float = set(rng.sample(range(NTAX), 1)) if k % 2 else set()
    neg_float = set(rng.sample(rare, 1)) if k == 4 else set()
    text = "force"
    last = None
    for kind, inside, floating in constraints:
        if kind != last:
            text += " " + kind
            last = kind
        group = " ".join(NAMES[t] for t in sorted(inside))
        if floating:
            group += " (" + " ".join(NAMES[t] for t in sorted(floating)) + ")"
        text += "[" + group + "]"
    if pos_float:
        text += " > " + " ".join(NAMES[t] for t in sorted(pos_float))
    if neg_float:
        text += " < " + " ".join(NAMES[t] for t in sorted(neg_float))
    text += " ;"
    lines = [text]
    for i, t in enumerate(trees):
        nwk = newick(t) + ";"
        present = leaves(t)
        cells = []
        meets = 1
        for kind, inside, floating in constraints:
            floating = floating | (pos_float if kind == "+" else neg_float)
            ins = inside - floating
            outs = set(range(NTAX)) - inside - floating
            holds = holds_as_positive(nwk, present, ins, outs)
            if kind == "+":
                cells.append(5 if holds else 1)
                meets &= holds
                continue
            may_in = present & (ins | floating)
            may_out = present & (outs | floating)
            if not may_in or not may_out:
                cells.append(4)
            elif holds:
                cells.append(1)
                meets = 0
            else:
                cells.append(5)
        lines.append("tree %d %d %s" % (i, meets, " ".join(map(str, cells))))
    with open("%s/constraint_%d.tre" % (OUT, k), "w") as f:
        for t in trees:
            f.write(newick(t) + ";\n")
    with open("%s/constraint_%d.dat" % (OUT, k), "w") as f:
        f.write("xread\n'constraint oracle set %d'\n1 %d\n" % (k, NTAX))
        for name in NAMES:
            f.write("%s 0\n" % name)
        f.write(";\nproc/;\n")
    with open("%s/constraint_%d.tsv" % (OUT, k), "w") as f:
        f.write("\n".join(lines) + "\n")
    held = sum(1 for line in lines[1:] for c in line.split()[3:] if c == "5")
    print("set %d: %d trees, %d constraints, %d cells fulfilled of %d" %
          (k, len(trees), len(constraints), held, len(trees) * len(constraints)))


for k in range(1, 5):
    make_set(k)
