#!/usr/bin/python3
# Heuristic taxon-matching oracle: pairs of rooted trees on 8 to 11 taxa made from one random
# tree (taxon T0, the outgroup, a child of the root) by moving one or two shared taxa, where
# three or four taxa U1... of that tree become X1... in the first tree and, shuffled, Y1... in
# the second (one Y may be dropped). Every group of both trees holds a shared taxon.
# For every correspondence (each X paired with at most one Y), the cost is the extra steps of
# the groups of each tree, taken as binary characters, on the other tree once matched taxa are
# identified (unmatched ones stay in their tree, without cells in the other tree's groups),
# counted by an exact Sankoff pass (steps - 1 per group), less (2P + 4) per matched pair. With P the penalty, a run's best score is the least
# such cost plus (P + 1) x (unshared taxa) + 2 x min(#X, #Y), the pairs of its random start.
# Writes tests/cmd/taxonomy/heur_k.tnt (the matrix and the two trees) and heur_k.tsv:
#   best <P> <score>                     the best score with penalty P
#   partners <P> <taxon> <names|?...>    every partner a taxon has in some best correspondence
#                                        (? for none), sorted
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_taxmatch_heuristic_oracle.py
import random

from make_matchtax_oracle import correspondences

OUT = "tests/cmd/taxonomy"
rng = random.Random(20261214)


def random_tree(taxa):
    parts = list(taxa)
    rng.shuffle(parts)
    while len(parts) > 1:
        i, j = sorted(rng.sample(range(len(parts)), 2))
        joined = (parts[i], parts[j])
        parts = [p for k, p in enumerate(parts) if k not in (i, j)] + [joined]
    return parts[0]


def leaves(node):
    if isinstance(node, str):
        return [node]
    return [x for c in node for x in leaves(c)]


def groups(node, out):
    if isinstance(node, str):
        return frozenset([node])
    s = frozenset().union(*[groups(c, out) for c in node])
    out.append(s)
    return s


def prune(node, keep, rename):
    if isinstance(node, str):
        return rename.get(node, node) if node in keep else None
    kids = [k for k in (prune(c, keep, rename) for c in node) if k is not None]
    if not kids:
        return None
    return kids[0] if len(kids) == 1 else tuple(kids)


def remove_leaf(node, leaf):
    return prune(node, set(leaves(node)) - {leaf}, {})


def insert_leaf(node, leaf, target):
    """leaf joined as sister of the subtree target (a subtree object of node)."""
    if node is target:
        return (node, leaf)
    if isinstance(node, str):
        return node
    return tuple(insert_leaf(c, leaf, target) for c in node)


def subtrees(node, out):
    out.append(node)
    if not isinstance(node, str):
        for c in node:
            subtrees(c, out)


def sankoff_steps(node, inside):
    """Least steps of the binary character (1 for taxa in inside) on the tree; None marks a
    taxon without cell."""
    inf = 10 ** 6

    def walk(v):
        if isinstance(v, str):
            if inside.get(v) is None:
                return (0, 0)
            return (0, inf) if inside[v] == 0 else (inf, 0)
        cost = [0, 0]
        for c in v:
            cc = walk(c)
            for s in (0, 1):
                cost[s] += min(cc[s], cc[1 - s] + 1)
        return tuple(cost)

    return min(walk(node))


def mrp_cost(a, b):
    """Extra steps of the groups of tree a on tree b (taxa of a absent from b and taxa of b
    absent from a carry no cell)."""
    ta = set(leaves(a))
    gs = []
    groups(a, gs)
    total = 0
    for g in gs[:-1]:  # the root's group is no character
        cells = {t: (1 if t in g else 0) for t in leaves(b) if t in ta}
        total += max(sankoff_steps(b, cells) - 1, 0)
    return total


def every_group_has_shared(tree, shared):
    gs = []
    groups(tree, gs)
    return all(g & shared for g in gs)


def newick(node):
    if isinstance(node, str):
        return node
    return "(" + " ".join(newick(c) for c in node) + ")"


def make_pair(ns, nu, drop, moves):
    shared = ["T%d" % i for i in range(ns)]
    us = ["U%d" % i for i in range(1, nu + 1)]
    while True:
        base = ("T0", random_tree(shared[1:] + us))
        xs = {u: "X%d" % i for i, u in enumerate(us, start=1)}
        perm = list(range(1, nu + 1))
        rng.shuffle(perm)
        ys = {u: "Y%d" % perm[i] for i, u in enumerate(us)}
        ta = prune(base, set(leaves(base)), xs)
        tb = prune(base, set(leaves(base)), ys)
        for _ in range(moves):
            leaf = rng.choice(shared[1:])
            rest = remove_leaf(tb[1], leaf)
            subs = []
            subtrees(rest, subs)
            tb = ("T0", insert_leaf(rest, leaf, rng.choice(subs)))
        if drop:
            tb = ("T0", remove_leaf(tb[1], "Y%d" % nu))
        sh = set(shared)
        if every_group_has_shared(ta, sh) and every_group_has_shared(tb, sh):
            break
    a_only = sorted(xs.values())
    b_only = sorted(t for t in leaves(tb) if t.startswith("Y"))
    return shared, a_only, b_only, ta, tb


def main():
    specs = [(5, 3, False, 1), (6, 3, True, 1), (7, 3, False, 2), (6, 4, False, 1),
             (7, 4, True, 2)]
    for k, (ns, nu, drop, moves) in enumerate(specs, start=1):
        shared, a_only, b_only, ta, tb = make_pair(ns, nu, drop, moves)
        names = shared + a_only + b_only
        scored = []
        for corr in correspondences(a_only, b_only):
            back = {b: a for a, b in corr.items()}
            rb = prune(tb, set(leaves(tb)), back)  # unmatched Ys stay, without cells
            cost = mrp_cost(ta, rb) + mrp_cost(rb, ta)
            scored.append((corr, cost))
        with open("%s/heur_%d.tnt" % (OUT, k), "w") as f:
            f.write("xread\n'heuristic matchtax oracle pair %d'\n1 %d\n" % (k, len(names)))
            for i, t in enumerate(names):
                f.write("%s %d\n" % (t, i % 2))
            f.write(";\ntread\n%s *\n%s;\nproc/;\n" % (newick(ta), newick(tb)))
        unshared = len(a_only) + len(b_only)
        start_pairs = min(len(a_only), len(b_only))
        with open("%s/heur_%d.tsv" % (OUT, k), "w") as f:
            for p in (0, 1):
                values = [cost - (2 * p + 4) * len(corr) for corr, cost in scored]
                least = min(values)
                f.write("best %d %d\n" % (p, least + (p + 1) * unshared + 2 * start_pairs))
                partners = {t: set() for t in a_only + b_only}
                for (corr, _), v in zip(scored, values):
                    if v != least:
                        continue
                    back = {b: a for a, b in corr.items()}
                    for t in a_only:
                        partners[t].add(corr.get(t, "?"))
                    for t in b_only:
                        partners[t].add(back.get(t, "?"))
                for t in a_only + b_only:
                    f.write("partners %d %s %s\n" % (p, t, " ".join(sorted(partners[t]))))


if __name__ == "__main__":
    main()
