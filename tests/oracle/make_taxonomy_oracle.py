#!/usr/bin/python3
# Taxonomy oracle: random taxonomies written into taxon names (every category of two or more
# taxa and smaller than the category above it, every word four letters and used once, so that
# no word joins another as a prefix and no word is shared by every member of its parent), with
# random trees, some near the taxonomy and some lacking taxa. Computed here independently of
# ZEM, by grouping the prefixes of the category lists directly:
#   - the taxonomy's groups (one taxon set per category);
#   - for every category and tree, the groups of the tree closest to the category: a brute
#     force over every group of the tree (the root's excepted) of the taxa added and removed,
#     limited by the proportion maxgpprop 0.333 of the category and of the rest, scored as
#     shared / (shared + added + removed) with shared the smaller of the members in the group
#     and the taxa outside both; the best score's groups (several on ties), or none.
# Writes for every set k: taxo_k.tnt (the matrix, its trees and "proc/;") and taxo_k.tsv:
#   split <taxa, sorted, comma separated>                 one per category
#   match <category name> <tree> none                      no group qualifies
#   match <category name> <tree> <added>;<removed>|...      the tied best groups, as the
#                                                           added and removed taxa (names,
#                                                           comma separated, "-" for none)
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_taxonomy_oracle.py
import itertools
import random

OUT = "tests/cmd/taxonomy"
rng = random.Random(20261214)
LETTERS = "bcdfghjklmnprstvwxz"


def fresh_word(used):
    while True:
        w = rng.choice("BCDFGHKLMPRSTV") + "".join(rng.choice(LETTERS) for _ in range(3))
        if w.lower() not in used:
            used.add(w.lower())
            return w


def split_taxa(taxa, depth, used, path, paths, cats):
    """Gives each taxon its category list; every category has 2+ taxa and is a proper subset."""
    if len(taxa) < 4 or depth > 3 or (depth > 0 and rng.random() < 0.25):
        for t in taxa:
            paths[t] = list(path)
        return
    rng.shuffle(taxa)
    parts = []
    rest = list(taxa)
    while len(rest) >= 2:
        if len(rest) <= 3:
            size = len(rest)
        else:
            size = rng.randint(2, len(rest) - 2)
        parts.append(rest[:size])
        rest = rest[size:]
    if rest:
        parts[-1].extend(rest)
    if len(parts) < 2:
        for t in taxa:
            paths[t] = list(path)
        return
    for part in parts:
        word = fresh_word(used)
        cats.append((word, frozenset(part)))
        split_taxa(sorted(part), depth + 1, used, path + [word], paths, cats)


def newick(node):
    if isinstance(node, int):
        return "T%02d" % node
    return "(" + " ".join(newick(c) for c in node) + ")"


def random_tree(taxa):
    parts = list(taxa)
    rng.shuffle(parts)
    parts = [p for p in parts]
    while len(parts) > 2:
        k = 3 if len(parts) > 3 and rng.random() < 0.2 else 2
        pick = rng.sample(range(len(parts)), k)
        joined = tuple(parts[i] for i in pick)
        parts = [p for i, p in enumerate(parts) if i not in pick] + [joined]
    return tuple(parts)


def taxonomy_tree(taxa, cats):
    """The taxonomy as nested tuples, one or two taxa moved to make exceptions."""
    def build(members):
        inner = [c for c in cats if c[1] < members]
        top = [c for c in inner if not any(c[1] < d[1] for d in inner)]
        covered = set().union(*[c[1] for c in top]) if top else set()
        kids = [build(c[1]) for c in top] + sorted(members - covered)
        return kids[0] if len(kids) == 1 else tuple(kids)
    return build(frozenset(taxa))


def move_taxa(tree, count):
    """Prunes count random taxa and regrafts each as sister of a random subtree."""
    for _ in range(count):
        leaves = list(leaves_of(tree))
        t = rng.choice(leaves)
        tree = prune(tree, t)
        subtrees = list(all_subtrees(tree))
        target = rng.choice(subtrees)
        tree = graft(tree, target, t)
    return tree


def leaves_of(node):
    if isinstance(node, int):
        yield node
    else:
        for c in node:
            yield from leaves_of(c)


def all_subtrees(node):
    yield node
    if not isinstance(node, int):
        for c in node:
            yield from all_subtrees(c)


def prune(node, t):
    if isinstance(node, int):
        return None if node == t else node
    kids = [k for k in (prune(c, t) for c in node) if k is not None]
    if not kids:
        return None
    return kids[0] if len(kids) == 1 else tuple(kids)


def graft(node, target, t):
    if node is target:
        return (node, t)
    if isinstance(node, int):
        return node
    return tuple(graft(c, target, t) for c in node)


def clades(node, out):
    """Taxon sets of the internal nodes below the root."""
    if isinstance(node, int):
        return frozenset([node])
    s = frozenset().union(*[clades(c, out) for c in node])
    out.append(s)
    return s


def closest(cat, tree, names):
    present = frozenset(leaves_of(tree))
    n_all = len(present)
    members = cat & present
    s = len(members)
    groups = []
    clades(tree, groups)
    groups = groups[:-1]  # the root's
    mm = int(s * 0.333)
    me = int((n_all - s) * 0.333)
    lim = min(mm, me)
    best, tied = 0.0, []
    seen = set()
    for g in groups:
        if g in seen:
            continue
        seen.add(g)
        a = len(g & members)
        added, removed = len(g) - a, s - a
        if len(g) > s and len(g) - s > me:
            continue
        if len(g) < s and s - len(g) > mm:
            continue
        if a == 0 or added > lim or removed > lim:
            continue
        m = min(a, n_all - (len(g) + s - a))
        den = m + added + removed
        if den <= 0:
            continue
        score = m / den
        if score > best + 1e-12:
            best, tied = score, [g]
        elif abs(score - best) <= 1e-12 and score > 0:
            tied.append(g)
    if not tied:
        return "none"
    out = []
    for g in tied:
        added = ",".join(names[t] for t in sorted(g - members)) or "-"
        removed = ",".join(names[t] for t in sorted(members - g)) or "-"
        out.append(added + ";" + removed)
    return "|".join(out)


def make_set(k, ntax):
    taxa = list(range(ntax))
    used = set()
    paths, cats = {}, []
    split_taxa(list(taxa), 0, used, [], paths, cats)
    names = {t: "T%02d@%s" % (t, "_".join(paths[t])) if paths[t] else "T%02d" % t for t in taxa}
    trees = []
    base = taxonomy_tree(taxa, cats)
    trees.append(move_taxa(base, 1))
    trees.append(move_taxa(base, 2))
    trees.append(random_tree(taxa))
    part = sorted(rng.sample(taxa, ntax - 3))
    trees.append(prune_many(move_taxa(base, 1), set(taxa) - set(part)))
    with open("%s/taxo_%d.tnt" % (OUT, k), "w") as f:
        f.write("taxname +40;\ntaxonomy =;\nxread\n'taxonomy oracle set %d'\n1 %d\n" % (k, ntax))
        for t in taxa:
            f.write("%s %d\n" % (names[t], t % 2))
        f.write(";\ntread\n")
        f.write(" *\n".join(newick(tr) for tr in trees) + ";\nproc/;\n")
    with open("%s/taxo_%d.tsv" % (OUT, k), "w") as f:
        for word, members in cats:
            f.write("split %s\n" % ",".join(str(t) for t in sorted(members)))
        for word, members in cats:
            for i, tr in enumerate(trees):
                f.write("match %s %d %s\n" % (word, i, closest(members, tr, names)))


def prune_many(tree, gone):
    for t in gone:
        tree = prune(tree, t)
    return tree


if __name__ == "__main__":
    for k, n in enumerate([10, 12, 14, 16, 18], start=1):
        make_set(k, n)
