#!/usr/bin/python3
"""Critical cells of "dcomp" by brute force, for two small data files with trees (nonadditive
characters, binary trees, 6 to 10 taxa).

For every matched pair of characters (same name) the differing cells are tried in every
subset, by increasing size, with Fitch rescoring; the smallest subsets that remove a change
are the critical cells:
  - synapomorphies: for a group of one file's strict consensus on whose branch that file's
    version changes in every tree of the file (final sets without a common state) and the
    other version does not, the subsets that, scored as in the other version, leave no change
    on the branch in a tree (nothing where the other version changes there too);
  - lengths: for a tree of one file, the subsets of the other version's cells that, scored as
    in this file's version, shorten the other version on this tree, and on every tree of this
    file by more than on any tree of the other file.
Prints, for "/1" (synapomorphies), "/2" (lengths), "/3" (both) and "/4" (found by both), the
count that "dcomp" reports ("%i differences critical for tree differences"; 0 when none), each
followed by the cells (file, taxon, character).

Usage: check_dcomp_critical.py FIRST.dat SECOND.dat
"""
import itertools
import re
import sys

ALL = (1 << 32) - 1


def read_zem(path):
    lines = open(path).read().split("\n")
    x = lines.index("xread")
    nc, nt = map(int, lines[x + 2].split())
    rows = [lines[x + 3 + i].split() for i in range(nt)]
    taxa = [r[0] for r in rows]
    m = [[1 << int(ch) for ch in r[1]] for r in rows]
    names = [re.match(r"\{\d+ (\S+)", l).group(1) for l in lines if re.match(r"\{\d+ ", l)]
    t0 = lines.index("tread")
    t1 = lines.index(";", t0)
    trees = []
    for s in " ".join(lines[t0 + 1:t1]).split("*"):
        toks = re.findall(r"\(|\)|\d+", s)
        trees.append(parse(toks, taxa))
    return dict(taxa=taxa, m=m, names=names, trees=trees, nc=nc)


def parse(toks, taxa):
    """Nested tuples of taxon names."""
    pos = 0

    def node():
        nonlocal pos
        t = toks[pos]
        pos += 1
        if t != "(":
            return taxa[int(t)]
        kids = []
        while toks[pos] != ")":
            kids.append(node())
        pos += 1
        return tuple(kids)

    return node()


def leaves(n):
    return frozenset([n]) if isinstance(n, str) else frozenset().union(*map(leaves, n))


def fitch_down(n, col, pre):
    if isinstance(n, str):
        pre[n] = col[n]
        return 0
    steps = sum(fitch_down(k, col, pre) for k in n)
    assert len(n) == 2, "binary trees only"
    a, b = pre[n[0]], pre[n[1]]
    if a & b:
        pre[n] = a & b
    else:
        pre[n] = a | b
        steps += 1
    return steps


def fitch_up(n, fin, pre, anc):
    """Final sets (Fitch's final pass for binary trees)."""
    if anc is None:
        fin[n] = pre[n]
    else:
        f = fin[anc]
        if isinstance(n, str):
            fin[n] = pre[n]
        elif pre[n] & f == f:
            fin[n] = f
        else:
            a, b = pre[n[0]], pre[n[1]]
            if not (a & b):
                fin[n] = pre[n] | f
            else:
                fin[n] = pre[n] | (f & (a | b))
    if not isinstance(n, str):
        for k in n:
            fitch_up(k, fin, pre, n)


def final_sets(tree, col):
    pre, fin = {}, {}
    fitch_down(tree, col, pre)
    fitch_up(tree, fin, pre, None)
    return fin


def length(tree, col):
    return fitch_down(tree, col, {})


def parents(tree):
    par = {}

    def walk(n):
        if not isinstance(n, str):
            for k in n:
                par[k] = n
                walk(k)

    walk(tree)
    return par


def changes(tree, col, node):
    fin = final_sets(tree, col)
    return (fin[node] & fin[parents(tree)[node]]) == 0


def internal_nodes(tree):
    out = []

    def walk(n):
        if not isinstance(n, str):
            out.append(n)
            for k in n:
                walk(k)

    walk(tree)
    return out[1:]  # the root has no branch


def main():
    a = read_zem(sys.argv[1])
    b = read_zem(sys.argv[2])
    taxa = a["taxa"] + [t for t in b["taxa"] if t not in a["taxa"]]
    files = [a, b]

    def column(f, k):
        d = dict(zip(f["taxa"], (row[k] for row in f["m"])))
        return {t: d.get(t, ALL) for t in taxa}

    pairs = []  # (name, column in first, column in second)
    for i, nm in enumerate(a["names"]):
        if nm in b["names"]:
            pairs.append((nm, column(a, i), column(b, b["names"].index(nm))))
    found = {1: set(), 2: set()}
    for side in (0, 1):
        own, other = files[side], files[1 - side]
        trees = own["trees"]
        clusters = [set(leaves(n) for n in internal_nodes(t)) for t in trees]
        consensus = set.intersection(*clusters)
        for nm, ca, cb in pairs:
            c1, c2 = (ca, cb) if side == 0 else (cb, ca)
            # Synapomorphy method.
            for g in consensus:
                def on_branch(col, tree):
                    node = next(n for n in internal_nodes(tree) if leaves(n) == g)
                    return changes(tree, col, node)
                if not all(on_branch(c1, t) for t in trees) or all(on_branch(c2, t) for t in trees):
                    continue
                for t in trees:
                    node = next(n for n in internal_nodes(t) if leaves(n) == g)
                    if changes(t, c2, node):
                        continue
                    present = leaves(t)
                    diff = [x for x in taxa if x in present and c1[x] != c2[x]]
                    for k in range(1, len(diff) + 1):
                        hits = [s for s in itertools.combinations(diff, k)
                                if not changes(t, {**c1, **{x: c2[x] for x in s}}, node)]
                        for s in hits:
                            for x in s:
                                found[1].add((side, x, nm))
                        if hits:
                            break
            # Tree-length method.
            all_trees = [(t, True) for t in trees] + [(t, False) for t in other["trees"]]
            base = [length(t, c2) for t, _ in all_trees]
            for ti, t in enumerate(trees):
                present = leaves(t)
                diff = [x for x in taxa if x in present and c1[x] != c2[x]]
                for k in range(1, len(diff) + 1):
                    hits = []
                    for s in itertools.combinations(diff, k):
                        col = {**c2, **{x: c1[x] for x in s}}
                        d = base[ti] - length(t, col)
                        if d <= 0:
                            continue
                        low, high = d, -1e8
                        for j, (u, same) in enumerate(all_trees):
                            if j == ti:
                                continue
                            r = base[j] - length(u, col)
                            if same:
                                low = min(low, r)
                            else:
                                high = max(high, r)
                        if low > high:
                            hits.append(s)
                    for s in hits:
                        for x in s:
                            found[2].add((side, x, nm))
                    if hits:
                        break

    def count(cells):
        first = {(x, nm) for side, x, nm in cells if side == 0}
        second = {(x, nm) for side, x, nm in cells if side == 1}
        return len(first) + len(second - first)

    for label, cells in (("/1", found[1]), ("/2", found[2]), ("/3", found[1] | found[2]),
                         ("/4", {c for c in found[1] if c in found[2]})):
        print(label, count(cells))
        for side, x, nm in sorted(cells):
            print("   ", ("first", "second")[side], x, nm)


main()
