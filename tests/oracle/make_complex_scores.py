#!/usr/bin/env python3
"""Stored tree lengths of complexes of linked characters (complex_scores.tsv).

For small random matrices (4 to 7 taxa) with one complex of 2 to 4 two-state members, built
from rules that make later members inapplicable when an earlier one is absent, and for fixed
rooted trees, the least cost over every assignment of recoded states to the internal nodes.
The costs between recoded states are read from "vlinks =" and the recoded states from
"vlinks !" (all combinations enumerated, "xlinks &0"); a terminal may take a recoded state
when every member's cell holds its state; "-" and "?" are both read as missing and fit any
state, an inapplicable member needing a cell that holds every applicable state. The search over
assignments is exhaustive, independent of the program's down-pass.

Run from the repository's top folder with the program built:
    python3 tests/oracle/make_complex_scores.py build/zem
It writes tests/oracle/complex_scores/*.dat and tests/oracle/complex_scores.tsv.
"""
import itertools
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "complex_scores")


def run_zem(zem, folder, commands):
    out = subprocess.run([zem, "bground", "log stdout; " + commands + " zzz;"],
                         cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return out.stdout


def make_case(rng, idx):
    ntax = rng.randint(4, 7)
    nmem = rng.randint(2, 4)
    extra = rng.randint(0, 2)  # unlinked characters beside the complex
    # Rules: member 0 decides whether members 1.. apply; with 4 members, member 1 also
    # decides whether member 3 applies.
    rows = []
    for _ in range(ntax):
        cells = [rng.choice("01")]
        for m in range(1, nmem):
            gate = cells[0]
            if nmem == 4 and m == 3:
                gate = "0" if cells[0] == "0" or cells[1] in "0-" else "1"
            cells.append("-" if gate == "0" else rng.choice("01"))
        if rng.random() < 0.2:
            cells[rng.randrange(nmem)] = "?"
        cells += [rng.choice("012") for _ in range(extra)]
        rows.append(cells)
    rules = ["0:0" + "".join(" < %i - >" % m for m in range(1, min(nmem, 3)))]
    if nmem == 4:
        rules = ["0:0 < 1 - > < 2 - > < 3 - >", "1:0 < 3 - >"]
    return ntax, nmem, extra, rows, rules


def random_tree(rng, ntax):
    nodes = ["t%i" % i for i in range(ntax)]
    # Rooted on the outgroup (taxon 0): the rest joined at random below it.
    rest = nodes[1:]
    while len(rest) > 1:
        a = rest.pop(rng.randrange(len(rest)))
        b = rest.pop(rng.randrange(len(rest)))
        rest.append((a, b))
    return (nodes[0], rest[0])


def newick(t):
    if isinstance(t, str):
        return t
    return "(" + " ".join(newick(x) for x in t) + ")"


def parse_costs(text):
    rows = []
    take = False
    for line in text.splitlines():
        if line.startswith("from\\to"):
            take = True
            continue
        if take:
            parts = line.split()
            if not parts:
                break
            rows.append([int(x) for x in parts[1:]])
    return rows


def parse_states(text, nmem):
    states = []
    take = False
    for line in text.splitlines():
        if line.startswith("State "):
            take = True
            continue
        if take:
            parts = line.split()
            if len(parts) != nmem + 1 or not parts[0].isdigit():
                break
            states.append([None if p.startswith("-") else int(p) for p in parts[1:]])
    return states


def fits(cell, state):
    # Gaps are read as missing entries: an inapplicable member needs a cell that holds every
    # applicable state, and such a cell also fits every state.
    if cell in "?-":
        return True
    return state is not None and int(cell) == state


def tree_cost(tree, states, costs, leaf_sets, root_states=None):
    """Exact least cost: every assignment of recoded states to the internal nodes (the root
    limited to root_states when given)."""
    internal = []

    def walk(t):
        if isinstance(t, str):
            return
        internal.append(t)
        for x in t:
            walk(x)

    walk(tree)
    S = len(states)
    best = None
    for combo in itertools.product(range(S), repeat=len(internal)):
        at = {id(n): s for n, s in zip(internal, combo)}
        if root_states is not None and at[id(tree)] not in root_states:
            continue
        total = 0
        for n in internal:
            s = at[id(n)]
            for ch in n:
                if isinstance(ch, str):
                    total += min(costs[s][t] for t in leaf_sets[ch])
                else:
                    total += costs[s][at[id(ch)]]
        if best is None or total < best:
            best = total
    return best


def fitch_extra(rows, col, tree):
    """Unit-cost least changes of an unlinked character (checked exhaustively as well)."""
    states = [0, 1, 2]
    costs = [[0 if a == b else 1 for b in states] for a in states]
    leaf = {"t%i" % i: [int(r[col])] for i, r in enumerate(rows)}
    return tree_cost(tree, [[s] for s in states], costs, leaf)


def main():
    zem = os.path.abspath(sys.argv[1])
    rng = random.Random(6301)
    os.makedirs(OUT, exist_ok=True)
    lines = ["# case\ttree\tleast cost of the complex\tlength\trules"]
    for idx in range(12):
        ntax, nmem, extra, rows, rules = make_case(rng, idx)
        nch = nmem + extra
        name = "case%02i.dat" % idx
        with open(os.path.join(OUT, name), "w") as f:
            f.write("xread\n%i %i\n" % (nch, ntax))
            for i, r in enumerate(rows):
                f.write("t%i %s\n" % (i, " ".join(r)))
            f.write(";\n")
        defs = " ".join("xlinks %s;" % r for r in rules)
        text = run_zem(zem, OUT, "xlinks=3; proc %s; xlinks &0; %s vlinks !; vlinks =;"
                       % (name, defs))
        states = parse_states(text, nmem)
        costs = parse_costs(text)
        assert states and len(costs) == len(states), text
        leaf_sets = {}
        for i, r in enumerate(rows):
            ok = [s for s, st in enumerate(states)
                  if all(fits(r[m], st[m]) for m in range(nmem))]
            assert ok, (name, r)
            leaf_sets["t%i" % i] = ok
        # A member inapplicable in every state the outgroup may take, yet scored in another
        # taxon, must arise on the tree: the root takes outgroup states only, and the arising
        # counts in the length like any other change.
        out = leaf_sets["t0"]
        births = 0
        for m in range(nmem):
            if all(states[s][m] is None for s in out) and \
                    any(r[m] not in "?-" for r in rows[1:]):
                births += 1
        roots = out if births else None
        trees = [random_tree(rng, ntax) for _ in range(3)]
        for tree in trees:
            c = tree_cost(tree, states, costs, leaf_sets, roots)
            total = c + sum(fitch_extra(rows, nmem + e, tree) for e in range(extra))
            lines.append("%s\t%s\t%i\t%i\t%s" % (name, newick(tree), c, total, "; ".join(rules)))
    with open(os.path.join(HERE, "complex_scores.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
