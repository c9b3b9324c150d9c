#!/usr/bin/env python3
"""Heaviest cliques of compatible binary characters, found apart from ZEM.

Writes cliques_<k>.dat (a 0/1 matrix in the native format) and cliques_<k>.tsv (the greatest
clique weight and every clique of that weight, one per line, each as its splits) for a few
random matrices (seed 67). A character is the split of the taxa it codes with state 1 and 0;
characters coding one split add up to its weight; constant characters and those separating one
taxon are left out. Every subset of the distinct splits (at most 16 of them) is enumerated, the
pairwise compatible ones (four-gamete test) kept, and the heaviest listed; a Bron-Kerbosch
enumeration of the maximal cliques must give the same list.

A split is written as the taxa on the side without taxon 0, joined by ",", and a clique as its
splits sorted and joined by " ".

Run from the repository's top folder: python3 tests/oracle/make_cliques.py
"""
import itertools
import os
import random

OUT = os.path.dirname(os.path.abspath(__file__))

# (taxa, splits from a random tree, random splits, extra copies, characters)
SETS = [(6, 3, 4, 3), (7, 4, 5, 4), (9, 5, 7, 5), (12, 7, 9, 6), (8, 2, 12, 0), (11, 3, 13, 0)]


def canonical(ones, n):
    """The side of the split without taxon 0, or None for an uninformative character."""
    side = frozenset(range(n)) - ones if 0 in ones else frozenset(ones)
    if len(side) <= 1 or len(side) >= n - 1:
        return None
    return side


def compatible(a, b, n):
    every = frozenset(range(n))
    return not (a & b and a - b and b - a and every - (a | b))


def tree_splits(rng, n):
    """The clusters of a random rooted binary tree on taxa 1..n-1 (taxon 0 is the outgroup)."""
    nodes = [frozenset([t]) for t in range(1, n)]
    clusters = []
    while len(nodes) > 1:
        a, b = rng.sample(range(len(nodes)), 2)
        joined = nodes[a] | nodes[b]
        nodes = [x for i, x in enumerate(nodes) if i not in (a, b)] + [joined]
        clusters.append(joined)
    return clusters


def make_matrix(rng, n, from_tree, at_random, copies):
    splits = rng.sample(tree_splits(rng, n), from_tree)
    while len(splits) < from_tree + at_random:
        k = rng.randint(2, n - 2)
        splits.append(frozenset(rng.sample(range(n), k)))
    chars = list(splits)
    for _ in range(copies):
        chars.append(rng.choice(splits))
    # Uninformative characters: constant, one taxon, all taxa but one.
    chars += [frozenset(), frozenset([rng.randrange(n)]), frozenset(range(n)) - {rng.randrange(n)}]
    rng.shuffle(chars)
    # Each character coded one way or the other at random (states 0 and 1 swapped).
    return [c if rng.random() < 0.5 else frozenset(range(n)) - c for c in chars]


def weights_of(chars, n):
    w = {}
    for c in chars:
        s = canonical(c, n)
        if s is not None:
            w[s] = w.get(s, 0) + 1
    return w


def by_subsets(w, n):
    verts = list(w)
    assert len(verts) <= 16
    best, found = -1, []
    for r in range(1, len(verts) + 1):
        for sub in itertools.combinations(verts, r):
            if all(compatible(a, b, n) for a, b in itertools.combinations(sub, 2)):
                weight = sum(w[v] for v in sub)
                if weight > best:
                    best, found = weight, [frozenset(sub)]
                elif weight == best:
                    found.append(frozenset(sub))
    return best, set(found)


def by_bron_kerbosch(w, n):
    verts = list(w)
    adj = {v: {u for u in verts if u != v and compatible(u, v, n)} for v in verts}
    maximal = []

    def expand(r, p, x):
        if not p and not x:
            maximal.append(frozenset(r))
            return
        for v in list(p):
            expand(r | {v}, p & adj[v], x & adj[v])
            p = p - {v}
            x = x | {v}

    expand(set(), set(verts), set())
    best = max(sum(w[v] for v in c) for c in maximal)
    return best, {c for c in maximal if sum(w[v] for v in c) == best}


def split_text(s):
    return ",".join(str(t) for t in sorted(s))


def main():
    rng = random.Random(67)
    for k, (n, from_tree, at_random, copies) in enumerate(SETS, 1):
        chars = make_matrix(rng, n, from_tree, at_random, copies)
        w = weights_of(chars, n)
        best, cliques = by_subsets(w, n)
        assert (best, cliques) == by_bron_kerbosch(w, n)
        with open(os.path.join(OUT, f"cliques_{k}.dat"), "w") as f:
            f.write(f"xread 'clique oracle {k}'\n{len(chars)} {n}\n")
            for t in range(n):
                f.write(f"t{t} " + "".join("1" if t in c else "0" for c in chars) + "\n")
            f.write(";\nproc/;\n")
        lines = sorted(" ".join(sorted(split_text(s) for s in c)) for c in cliques)
        with open(os.path.join(OUT, f"cliques_{k}.tsv"), "w") as f:
            f.write(f"weight\t{best}\n")
            for line in lines:
                f.write(line + "\n")


if __name__ == "__main__":
    main()
