#!/usr/bin/python3
# Pairs of binary trees of 5 to 7 taxa, rooted on t0, with two distances found by breadth-first
# searches: the exact rooted SPR distance (any subtree of the ingroup regrafted on any branch,
# the moves of make_spr_oracle.py), and the least number of moves of the SPR-distance
# heuristic ("sprdiff"): the target's groups that the source lacks are binary characters, and a
# move is, for some clipped subtree, one of the regrafts that lower the characters' length most,
# taken only when that lowers it at all, and never breaking a group both trees have (nor moving
# a child of the ingroup's root whose sister is a terminal). The heuristic's estimate can never
# be below the second distance; where the two differ its method cannot reach the exact one.
# Every pair of 5 and 6 taxa and every pair of 7 taxa with one source per tree shape (so every
# pair up to the names of the taxa) is searched; the file holds all pairs where the distances
# differ and a sample of the others. Writes tests/oracle/spr_reach.tsv: taxa, source, target,
# exact distance, heuristic distance. Run from the repository's top folder with the system
# python3 (apt-get install python3-dendropy; about seven minutes of CPU).
import os
import random
import sys
from collections import deque

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_spr_oracle import ingroup_of, neighbours, newick_of, regrafts, remove, subtrees  # noqa: E402


def all_ingroups(names):
    """Every rooted binary tree of the names, as nested frozensets."""
    if len(names) == 1:
        yield names[0]
        return
    for t in all_ingroups(names[1:]):
        yield from regrafts(t, names[0])


def distances_from(src):
    """Exact rooted SPR distances from src to every tree (breadth-first over single moves)."""
    seen = {src: 0}
    queue = deque([src])
    while queue:
        t = queue.popleft()
        for u in neighbours(t):
            if u not in seen:
                seen[u] = seen[t] + 1
                queue.append(u)
    return seen


def clusters(t):
    out = set()
    for s in subtrees(t):
        if not isinstance(s, str):
            out.add(frozenset(leaves_of(s)))
    return out


def leaves_of(t):
    return [t] if isinstance(t, str) else [x for c in t for x in leaves_of(c)]


def steps(t, group):
    """Fitch steps of the binary character "in group" on (t0, t); t0 is outside."""
    def down(u):
        if isinstance(u, str):
            return (2 if u in group else 1), 0
        (a, ka), (b, kb) = (down(c) for c in u)
        return (a & b, ka + kb) if a & b else (a | b, ka + kb + 1)
    s, k = down(t)
    return k + (0 if s & 1 else 1)


def heuristic_distance(src, tgt):
    whole = frozenset(leaves_of(src))
    chars = [g for g in clusters(tgt) - clusters(src) if g != whole]
    shared = (clusters(src) & clusters(tgt)) - {whole}
    score = lambda t: sum(steps(t, g) for g in chars)  # noqa: E731
    seen = {src: 0}
    queue = deque([src])
    while queue:
        t = queue.popleft()
        if t == tgt:
            return seen[t]
        now = score(t)
        for x in subtrees(t):
            if x == t or (x in t and any(isinstance(c, str) for c in t if c != x)):
                continue
            rest = remove(t, x)
            best, places = None, []
            for r in regrafts(rest, x):
                if r == t or not shared <= clusters(r):
                    continue
                v = score(r)
                if best is None or v < best:
                    best, places = v, [r]
                elif v == best:
                    places.append(r)
            if best is not None and best < now:
                for r in places:
                    if r not in seen:
                        seen[r] = seen[t] + 1
                        queue.append(r)
    raise RuntimeError("the heuristic does not reach the target")


def shape(t):
    return () if isinstance(t, str) else tuple(sorted(shape(c) for c in t))


def text_of(ingroup):
    return "(t0," + newick_of(ingroup) + ")"


def main():
    rng = random.Random(125)
    rows = []
    for n in (5, 6, 7):
        names = ["t%d" % i for i in range(1, n)]
        trees = sorted(all_ingroups(names), key=newick_of)
        if n < 7:
            sources = trees
        else:
            firsts = {}
            for t in trees:
                firsts.setdefault(shape(t), t)
            sources = sorted(firsts.values(), key=newick_of)
        differ, same = [], []
        for a in sources:
            exact_from = distances_from(a)
            for b in trees:
                if a == b:
                    continue
                exact, heur = exact_from[b], heuristic_distance(a, b)
                (differ if heur != exact else same).append((a, b, exact, heur))
        keep = differ + rng.sample(same, 60)
        for a, b, exact, heur in keep:
            assert ingroup_of(text_of(a)) == a and ingroup_of(text_of(b)) == b
            rows.append((n, text_of(a), text_of(b), exact, heur))
        print(n, "taxa:", len(differ), "pairs the heuristic cannot solve exactly,",
              len(differ) + len(same), "searched", file=sys.stderr)
    with open("tests/oracle/spr_reach.tsv", "w") as f:
        f.write("taxa\tsource\ttarget\tspr\theuristic\n")
        for r in rows:
            f.write("\t".join(str(x) for x in r) + "\n")


if __name__ == "__main__":
    main()
