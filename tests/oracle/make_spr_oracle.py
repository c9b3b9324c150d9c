#!/usr/bin/python3
# Exact rooted SPR distances between binary trees of 4 to 7 taxa, the outgroup t0 fixed at the
# root, by a breadth-first search over single moves. DendroPy reads every tree (its clusters
# are what the search works on), so the values do not rest on this project's own tree reader.
# Writes tests/oracle/spr_exact.tsv: taxa, kind (same, one terminal moved, random), source,
# target, distance. Run from the repository's top folder with the system python3
# (apt-get install python3-dendropy).
import random
import sys
from collections import deque

import dendropy


def newick_of(node):
    if isinstance(node, str):
        return node
    return "(" + ",".join(newick_of(c) for c in node) + ")"


def ingroup_of(text):
    """The ingroup of a tree rooted on t0 as a nested frozenset, read by DendroPy."""
    tree = dendropy.Tree.get(data=text + ";", schema="newick", preserve_underscores=True)

    def walk(nd):
        if nd.is_leaf():
            return nd.taxon.label
        return frozenset(walk(c) for c in nd.child_nodes())

    root = walk(tree.seed_node)
    kids = [c for c in root if c != "t0"]
    assert len(root) == 2 and len(kids) == 1, text
    return kids[0]


def leaves(t):
    return [t] if isinstance(t, str) else [x for c in t for x in leaves(c)]


def subtrees(t):
    yield t
    if not isinstance(t, str):
        for c in t:
            yield from subtrees(c)


def remove(t, s):
    """t without subtree s (its parent dissolved); None when t is s."""
    if t == s:
        return None
    if isinstance(t, str):
        return t
    kids = [remove(c, s) for c in t]
    kids = [k for k in kids if k is not None]
    return kids[0] if len(kids) == 1 else frozenset(kids)


def regrafts(t, s):
    """s hung on every edge of t, the one above its root included."""
    yield frozenset([t, s])
    if not isinstance(t, str):
        for c in t:
            others = [x for x in t if x != c]
            for r in regrafts(c, s):
                yield frozenset(others + [r])


def neighbours(t):
    out = set()
    for s in subtrees(t):
        if s == t:
            continue
        rest = remove(t, s)
        for r in regrafts(rest, s):
            if r != t:
                out.add(r)
    return out


def distance(a, b):
    seen = {a: 0}
    queue = deque([a])
    while queue:
        t = queue.popleft()
        if t == b:
            return seen[t]
        for u in neighbours(t):
            if u not in seen:
                seen[u] = seen[t] + 1
                queue.append(u)
    raise RuntimeError("unreachable")


def random_ingroup(names, rng):
    parts = list(names)
    while len(parts) > 1:
        a = parts.pop(rng.randrange(len(parts)))
        b = parts.pop(rng.randrange(len(parts)))
        parts.append(frozenset([a, b]))
    return parts[0]


def text_of(ingroup):
    return "(t0," + newick_of(ingroup) + ")"


def main():
    rng = random.Random(40)
    rows = []
    for n in range(4, 8):
        names = ["t%d" % i for i in range(1, n)]
        for k in range(12):
            src = random_ingroup(names, rng)
            if k < 2:
                kind, tgt = "same", src
            elif k < 5:
                kind = "moved"
                while True:
                    leaf = rng.choice(names)
                    tgt = rng.choice(sorted(regrafts(remove(src, leaf), leaf), key=newick_of))
                    if tgt != src:
                        break
            else:
                kind, tgt = "random", random_ingroup(names, rng)
            s_text, t_text = text_of(src), text_of(tgt)
            a, b = ingroup_of(s_text), ingroup_of(t_text)
            assert a == src and b == tgt
            rows.append((n, kind, s_text, t_text, distance(a, b)))
    with open("tests/oracle/spr_exact.tsv", "w") as f:
        f.write("taxa\tkind\tsource\ttarget\tspr\n")
        for r in rows:
            f.write("\t".join(str(x) for x in r) + "\n")
    print(len(rows), "pairs", file=sys.stderr)


if __name__ == "__main__":
    main()
