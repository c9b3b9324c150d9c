#!/usr/bin/python3
"""Stored values of sets of ambiguous homology (ambaln_oracle.tsv, ambaln_oracle/*.dat).

Each case is one set ("xlinks ==", "==>" or "==>>") of two or three base groups of one or two
two-state characters and one later level, on 4 to 6 taxa; no other links. Everything below is
written from the description of the sets, independent of the program's code:

- the recoded states: base characters take their own states while no level is aligned (later
  characters unaligned, code -2); then, with the later level aligned, each base group takes a
  later group not yet claimed and allowed for it (its characters' states in the base slots, the
  later characters coded -3-b) or is absent (-1); absence is tried after the groups unless the
  level has as many groups as level 0 and some group was tried; every later group must be
  placed; a non-invertible set never lets a base group take a group numbered below one that an
  earlier base group took; an adjacent set ("==>>") needs consecutive base groups;
- the costs between recoded states: the members' own changes (1 each, nothing when a member
  becomes inapplicable), later characters adding nothing, and for the first character of each
  base group the cases of parts arising, vanishing and changing homolog;
- a terminal fits a recoded state when every member's cell fits its code: a base character
  whose part a later character takes needs an unscored cell, an aligned later character needs
  the state of its base slot, an unaligned or inapplicable member an unscored cell;
- the length of a fixed rooted tree (the outgroup t0 beside the root): the least sum of costs
  over every assignment of recoded states to the internal nodes, the root limited to states
  that fit the outgroup, each terminal taking its cheapest fitting state;
- the least steps of the set ("complex_min_steps"): every frame (placement of the later groups
  into base groups) is tried; the later data are merged into the base characters of the frame
  for taxa without base data, and the least steps of the base characters plus the missing
  parts and the costs of the parts give two minima, taken apart over the frames and summed; a
  base group without a later part whose arising is charged is not also counted as missing.

Run from the repository's top folder: /usr/bin/python3 tests/oracle/make_ambaln_oracle.py
It writes tests/oracle/ambaln_oracle/*.dat, tests/oracle/ambaln_oracle.tsv and
tests/oracle/ambaln_oracle_states.txt (the recoded states of each case, sorted).
"""
import itertools
import os
import random

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "ambaln_oracle")
IMPOSSIBLE = 10 ** 8


def unscored(cell):
    return cell in "?-"


class AmbSet:
    """One set: base[g] and later[h] are lists of character numbers (position by position)."""

    def __init__(self, base, later, invert=1, arising=None, homcost=None, excluded=None,
                 part_costs=None, weights=None):
        self.base = base
        self.later = later
        self.invert = invert
        self.size = len(base[0])
        self.G0 = len(base)
        self.G1 = len(later)
        self.arising_given = arising or [None] * self.G0
        self.hom_given = homcost or [dict() for _ in later]
        self.excluded = excluded or [set() for _ in later]
        # Costs between later groups given by "cost >>" (enabled before reading), by group.
        self.part_costs = part_costs
        self.weights = weights or {}

    def weight(self, c):
        return self.weights.get(c, 1)

    def arising(self, g):
        v = self.arising_given[g]
        return 1 if v is None else v

    def homcost(self, h, g):
        v = self.hom_given[h].get(g)
        return 1 if v is None else v

    def allowed(self, h, g):
        return g not in self.excluded[h]

    def members(self):
        return [c for grp in self.base for c in grp] + [c for grp in self.later for c in grp]

    def command(self):
        head = {1: "xlinks ==", 0: "xlinks ==>", 2: "xlinks ==>>"}[self.invert]
        if self.part_costs is not None:
            head += " (s)"
        parts = []
        for g, grp in enumerate(self.base):
            cost = "" if self.arising_given[g] is None else "[%i] " % self.arising_given[g]
            parts.append(cost + " ".join(str(c) for c in grp))
        text = head + " " + " / ".join(parts) + " = "
        parts = []
        for h, grp in enumerate(self.later):
            items = " ".join("%i:%i" % (k, g) for g, k in sorted(self.hom_given[h].items()))
            cost = "[%s] " % items if items else ""
            excl = ""
            if self.excluded[h]:
                excl = " ! " + " ".join(str(g) for g in sorted(self.excluded[h]))
            name = "{P%i} " % h if self.part_costs is not None else ""
            parts.append(name + cost + " ".join(str(c) for c in grp) + excl)
        text += " / ".join(parts) + ";"
        if self.part_costs:
            text += " cost >> s" + "".join(" P%i P%i %i" % (a, b, v)
                                          for (a, b), v in sorted(self.part_costs.items())) + ";"
        for c, w in sorted(self.weights.items()):
            text += " ccode /%i %i;" % (w, c)
        return text


def recoded_states(s, nstates):
    """Rows of member codes (dicts character -> code), in the order of the enumeration."""
    rows = []
    base_chars = [c for grp in s.base for c in grp]
    # No level aligned: the base characters' own states, the later characters unaligned.
    for combo in itertools.product(*[range(nstates[c]) for c in base_chars]):
        row = {c: v for c, v in zip(base_chars, combo)}
        for grp in s.later:
            for c in grp:
                row[c] = -2
        rows.append(row)

    # The later level aligned: each base group claims a later group or is absent.
    def place(g, claimed, frame):
        if g == s.G0:
            if len(claimed) != s.G1:
                return
            if s.invert == 2:
                bases = sorted(frame[h] for h in range(s.G1))
                order = [frame[h] for h in range(s.G1)]
                if order != sorted(order) or bases != list(range(bases[0], bases[0] + s.G1)):
                    return
            yield dict(frame)
            return
        tried = False
        for h in range(s.G1):
            if h in claimed or not s.allowed(h, g):
                continue
            if s.invert != 1 and any(hh > h for hh in claimed):
                continue
            tried = True
            frame[h] = g
            yield from place(g + 1, claimed | {h}, frame)
            del frame[h]
        if s.G1 < s.G0 or not tried:
            yield from place(g + 1, claimed, frame)

    for frame in place(0, frozenset(), {}):
        base_of = {g: h for h, g in frame.items()}
        slots = []
        for g in range(s.G0):
            for p in range(s.size):
                if g in base_of:
                    slots.append((s.base[g][p], s.later[base_of[g]][p]))
                else:
                    slots.append((s.base[g][p], None))
        choices = [range(nstates[lat]) if lat is not None else [-1] for _, lat in slots]
        for combo in itertools.product(*choices):
            row = {}
            for (b, lat), v in zip(slots, combo):
                row[b] = v
            for grp in s.later:
                for c in grp:
                    row[c] = -2
            for h, g in frame.items():
                for p in range(s.size):
                    row[s.later[h][p]] = -3 - s.base[g][p]
            rows.append(row)
    # The depth-first order of the enumeration: members in set order, the first varying
    # slowest; within one alignment of the level the states ascend. Only the count and the
    # rows as a set are compared, so the order here is that of the phases.
    return rows


def state_text(row):
    """A recoded state as the listing shows it, in character order: a state, "-" for an
    inapplicable or unaligned member, "@b" for a member aligned with base character b."""
    return ",".join(str(v) if v >= 0 else "-" if v > -3 else "@%i" % (-3 - v)
                    for _, v in sorted(row.items()))


def cost_between(s, a, b):
    """Cost from recoded state a (ancestor) to b (descendant)."""

    def member(c):
        x, y = a[c], b[c]
        if x == y or y < 0:
            return 0
        return s.weight(c)

    def aligned_with(row, c):
        for h, grp in enumerate(s.later):
            if row[grp[0]] == -3 - c:
                return h
        return None

    F = any(a[grp[0]] <= -3 for grp in s.later)
    G = any(b[grp[0]] <= -3 for grp in s.later)
    total = 0
    for g, grp in enumerate(s.base):
        for c in grp[1:]:
            total += member(c)
        c = grp[0]
        xa, xb = aligned_with(a, c), aligned_with(b, c)
        if not F and not G:
            total += member(c)
        elif G and not F:
            if xb is not None:
                total += s.homcost(xb, g) + member(c)
            else:
                total += s.arising(g)
        elif F and not G:
            if xa is not None:
                total += s.homcost(xa, g) + member(c)
            else:
                total += s.arising(g) + member(c)
        else:
            if xa == xb:
                total += member(c)
            elif xa is None or xb is None:
                total += s.arising(g) + member(c)
            elif s.part_costs is not None:
                total += s.part_costs.get((xa, xb), 1) + member(c)
            else:
                total += s.homcost(xb, g) + member(c)
    # With costs between parts enabled, a total below 1 becomes 1.
    if s.part_costs is not None and total <= 0:
        return 1
    return total


def fits(s, row, cells, first_homolog_only=False):
    """Whether a terminal's cells fit a recoded state. A base character needs an unscored cell
    when a later member is aligned with it; the least-steps computation asks only whether the
    first later member carrying an alignment is aligned with it (first_homolog_only)."""
    members = s.members()
    for i, c in enumerate(members):
        x = row[c]
        cell = cells[c]
        if x >= -1:
            later = [q for q in members[i + 1:] if row[q] <= -3]
            if first_homolog_only:
                later = later[:1]
            taken = any(row[q] == -3 - c for q in later)
            if taken or x == -1:
                if not unscored(cell):
                    return False
            elif not unscored(cell) and int(cell) != x:
                return False
        elif x == -2:
            if not unscored(cell):
                return False
        else:
            y = row[-3 - x]
            if y >= 0:
                if not unscored(cell) and int(cell) != y:
                    return False
            elif not unscored(cell):
                return False
    return True


def parse_tree(text):
    """A rooted binary tree in parentheses with taxa t0..: nested tuples of taxon numbers."""
    toks = text.replace("(", " ( ").replace(")", " ) ").split()
    pos = 0

    def node():
        nonlocal pos
        if toks[pos] == "(":
            pos += 1
            kids = []
            while toks[pos] != ")":
                kids.append(node())
            pos += 1
            return tuple(kids)
        t = int(toks[pos][1:])
        pos += 1
        return t

    return node()


def assignment_costs(tree, K, fit, limit_root):
    """The cost of every assignment of recoded states to the internal nodes of the tree (a
    numpy tensor, one axis per internal node in preorder, each terminal at its cheapest
    fitting state); with limit_root, the root only takes states fitting t0."""
    S = K.shape[0]
    internal = []

    def walk(n):
        if isinstance(n, tuple):
            idx = len(internal)
            internal.append(n)
            kids = [walk(k) for k in n]
            return ("i", idx, kids)
        return ("t", n, [])

    root = walk(tree)
    n = len(internal)
    total = np.zeros([S] * n, dtype=np.int64)

    def shape_for(axes):
        shp = [1] * n
        for ax in axes:
            shp[ax] = S
        return shp

    def add_branches(node):
        nonlocal total
        _, idx, kids = node
        for kid in kids:
            if kid[0] == "t":
                ok = fit[kid[1]]
                col = np.where(ok[None, :], K, IMPOSSIBLE).min(axis=1)
                total = total + col.reshape(shape_for([idx]))
            else:
                # Preorder numbering: the parent's axis comes before the child's.
                total = total + K.reshape(shape_for([idx, kid[1]]))
                add_branches(kid)

    add_branches(root)
    if limit_root:
        total = total + np.where(fit[0], 0, IMPOSSIBLE).reshape(shape_for([0]))
    return internal, total


def tree_length(tree, K, fit):
    return int(assignment_costs(tree, K, fit, True)[1].min())


def taxa_below(node):
    if isinstance(node, tuple):
        return frozenset().union(*[taxa_below(k) for k in node])
    return frozenset([node])


def final_sets(tree, K, fit):
    """For every node (internal nodes by identity, terminals by number) the states of some
    assignment of least cost; a terminal's are the states it fits."""
    internal, total = assignment_costs(tree, K, fit, True)
    where = np.nonzero(total == total.min())
    sets = {id(node): set(where[i].tolist()) for i, node in enumerate(internal)}
    for t in range(fit.shape[0]):
        sets[t] = set(np.nonzero(fit[t])[0].tolist())
    return sets


def least_branch_costs(tree, K, fit):
    """The sum over the branches of the least cost between a state of the ancestor's final set
    and one of the node's (the minimum branch lengths)."""
    sets = final_sets(tree, K, fit)
    key = lambda node: id(node) if isinstance(node, tuple) else node
    total = 0

    def walk(parent):
        nonlocal total
        for node in parent:
            total += min(int(K[a, b]) for a in sets[key(parent)] for b in sets[key(node)])
            if isinstance(node, tuple):
                walk(node)

    walk(tree)
    return total


def kept_clades(tree, K, fit, mode):
    """The groups that a collapsing rule keeps: mode 1 keeps a branch when the ancestor's
    final set has a state outside the node's preliminary set (the states of least cost of its
    subtree), mode 2 when the two final sets differ, mode 3 when they share no state. Final
    sets are the states of some assignment of least cost (a terminal's: every state it fits);
    the branches below the root are always kept."""
    internal, total = assignment_costs(tree, K, fit, True)
    where = np.nonzero(total == total.min())
    final = [set(where[i].tolist()) for i in range(len(internal))]
    index = {id(node): i for i, node in enumerate(internal)}

    def final_of(node):
        if isinstance(node, tuple):
            return final[index[id(node)]]
        return set(np.nonzero(fit[node])[0].tolist())

    def preliminary_of(node):
        if not isinstance(node, tuple):
            return final_of(node)
        sub = assignment_costs(node, K, fit, False)[1]
        d = sub.min(axis=tuple(range(1, sub.ndim))) if sub.ndim > 1 else sub
        return set(np.nonzero(d == d.min())[0].tolist())

    kept = []
    for parent in internal:
        for node in parent:
            if not isinstance(node, tuple):
                continue
            if parent is not tree:
                fa, fb = final_of(node), final_of(parent)
                if mode == 1 and not (fb - preliminary_of(node)):
                    continue
                if mode == 2 and fa == fb:
                    continue
                if mode == 3 and fa & fb:
                    continue
            kept.append(".".join(str(t) for t in sorted(taxa_below(node))))
    return " ".join(sorted(kept))


def min_steps(s, cells, nt, nstates):
    """The least steps of the set by its frames."""
    if one_level_broken(s, cells, nt):
        return 0, 0
    members = s.members()
    rows = recoded_states(s, nstates)
    # Marks of the members over the states fitting the outgroup (bits 1, 2) and the other
    # taxa (bit 4), tested as the least-steps computation tests them.
    marks = {c: 0 for c in members}
    for t in range(nt):
        for row in rows:
            if not fits(s, row, cells[t], True):
                continue
            for c in members:
                present = row[c] >= 0 or row[c] <= -3
                if t == 0:
                    marks[c] |= 2 if present else 1
                elif present:
                    marks[c] |= 4

    def scored(t, chars):
        return any(not unscored(cells[t][c]) for c in chars)

    never_in_outgroup = sum(1 for grp in s.base for c in grp if marks[c] & 7 == 5)
    level_chars = [[c for grp in s.base for c in grp], [c for grp in s.later for c in grp]]
    inogig = [(1 if scored(0, ch) else 0) | (2 if any(scored(t, ch) for t in range(nt)) else 0)
              for ch in level_chars]
    best_char = best_hom = None
    for frame in frames(s):
        merged = [list(cells[t]) for t in range(nt)]
        for t in range(nt):
            for g in range(s.G0):
                if not unscored(cells[t][s.base[g][0]]):
                    break
                h = frame.get(g)
                if h is None or not scored(t, s.later[h]):
                    continue
                for p in range(s.size):
                    merged[t][s.base[g][p]] = cells[t][s.later[h][p]]
        charmin = 0
        for grp in s.base:
            for c in grp:
                seen = {merged[t][c] for t in range(nt) if not unscored(merged[t][c])}
                charmin += max(len(seen) - 1, 0) * s.weight(c)
                if seen and marks[c] & 7 == 5:
                    charmin += s.weight(c)
        # The part changes first, noting the base groups charged as their part arising where a
        # later level has no part for them (the level of the outgroup is the base level).
        hommin = 0
        charged = set()
        o = 0 if inogig[0] & 1 else 1 if inogig[1] & 1 else 0
        for g in range(s.G0):
            h = frame.get(g)
            # With the outgroup scored at the later level, the base level is the other level
            # for every base group: its own arising cost counts, whatever the frame, as the
            # cost of its base part (not as a part missing at a later level).
            if o == 1:
                hommin += s.arising(g)
            elif h is not None:
                hommin += s.homcost(h, g)
            else:
                hommin += s.arising(g)
                charged.add(g)
        # Then the parts missing at the later level, once it is scored somewhere: one unit
        # for each base group without a later part whose arising was not charged above.
        if s.G1 < s.G0 and inogig[1]:
            missing = [g for g in range(s.G0) if frame.get(g) is None and g not in charged]
            charmin += len(missing) * s.weight(s.base[0][0])
        best_char = charmin if best_char is None else min(best_char, charmin)
        best_hom = hommin if best_hom is None else min(best_hom, hommin)
    return best_char + best_hom, never_in_outgroup


def frames(s):
    """Every placement of all later groups into allowed base groups (base group -> group);
    non-invertible sets keep the order of the groups."""
    for bases in itertools.permutations(range(s.G0), s.G1):
        if any(not s.allowed(h, g) for h, g in enumerate(bases)):
            continue
        if s.invert != 1 and list(bases) != sorted(bases):
            continue
        yield {g: h for h, g in enumerate(bases)}


def one_level_broken(s, cells, nt):
    for t in range(nt):
        for g in range(s.G0):
            for p in range(s.size):
                if unscored(cells[t][s.base[g][p]]):
                    continue
                if any(not unscored(cells[t][grp[p]]) for grp in s.later):
                    return True
    return False


# The cases: taxa, base groups, group size, later groups, set kind, costs of parts given in
# the set or between later parts ("cost >>"), exclusions, weights, character order.
CASES = [
    dict(nt=4, G0=2, size=1, G1=1, invert=1),
    dict(nt=5, G0=2, size=1, G1=1, invert=1, arising=[2, 3], homcost=[{0: 1, 1: 2}]),
    dict(nt=6, G0=2, size=1, G1=1, invert=1, homcost=[{0: 0}]),
    dict(nt=5, G0=2, size=1, G1=2, invert=1),
    dict(nt=5, G0=3, size=1, G1=1, invert=1),
    dict(nt=5, G0=3, size=1, G1=2, invert=1, excluded=[{2}, set()]),
    dict(nt=5, G0=3, size=1, G1=2, invert=0),
    dict(nt=5, G0=3, size=1, G1=2, invert=2),
    dict(nt=4, G0=2, size=2, G1=1, invert=1),
    dict(nt=5, G0=2, size=2, G1=1, invert=1, arising=[3, 2], homcost=[{0: 2, 1: 0}]),
    dict(nt=4, G0=3, size=2, G1=2, invert=1, excluded=[{0}, set()], outgroup="later"),
    dict(nt=4, G0=3, size=2, G1=2, invert=0),
    dict(nt=6, G0=3, size=1, G1=1, invert=0, order="reversed"),
    dict(nt=5, G0=2, size=2, G1=1, invert=1, order="shuffled"),
    dict(nt=5, G0=2, size=1, G1=2, invert=1, part_costs={(0, 1): 0, (1, 0): 0}),
    dict(nt=6, G0=3, size=1, G1=2, invert=1, arising=[2, 2, 2], part_costs={(0, 1): 2}),
    dict(nt=5, G0=2, size=2, G1=1, invert=1, weights={0: 2, 2: 3, 4: 3}),
]

TREES = {
    4: ["(t0 (t1 (t2 t3)))", "(t0 (t2 (t1 t3)))", "(t0 (t3 (t1 t2)))"],
    5: ["(t0 (t1 (t2 (t3 t4))))", "(t0 ((t1 t2) (t3 t4)))", "(t0 ((t1 t3) (t2 t4)))"],
    6: ["(t0 ((t1 t2) (t3 (t4 t5))))", "(t0 (t5 ((t1 t4) (t2 t3))))",
        "(t0 (((t1 t3) t5) (t2 t4)))"],
}


def make_matrix(rng, s, nt, nc, outgroup=None):
    """Taxa scored at level 0 (first characters of base groups always scored when the group
    is), at the later level (whole groups), or not at all; every character shows 0 and 1."""
    while True:
        rows = []
        for t in range(nt):
            cells = ["?"] * nc
            kind = rng.choice(["base", "base", "later", "later", "none"] if t else
                              [outgroup] if outgroup else ["base", "later", "none"])
            if kind == "base":
                for grp in s.base:
                    if rng.random() < 0.2:
                        continue
                    for p, c in enumerate(grp):
                        cells[c] = rng.choice("01") if p == 0 or rng.random() < 0.8 else "?"
            elif kind == "later":
                for grp in s.later:
                    if len(s.later) > 1 and rng.random() < 0.3:
                        continue
                    for c in grp:
                        cells[c] = rng.choice("01")
            cells = [("-" if rng.random() < 0.5 else "?") if x == "?" else x for x in cells]
            rows.append(cells)
        if all({rows[t][c] for t in range(nt)} >= {"0", "1"} for c in range(nc)):
            return rows


def build_case(idx, params):
    rng = random.Random(6400 + idx)
    G0, size, G1 = params["G0"], params["size"], params["G1"]
    nc = (G0 + G1) * size
    chars = list(range(nc))
    if params.get("order") == "reversed":
        chars = chars[::-1]
    elif params.get("order") == "shuffled":
        rng.shuffle(chars)
    it = iter(chars)
    base = [[next(it) for _ in range(size)] for _ in range(G0)]
    later = [[next(it) for _ in range(size)] for _ in range(G1)]
    s = AmbSet(base, later, params["invert"], params.get("arising"), params.get("homcost"),
               params.get("excluded"), params.get("part_costs"), params.get("weights"))
    nt = params["nt"]
    cells = make_matrix(rng, s, nt, nc, params.get("outgroup"))
    nstates = [2] * nc
    rows = recoded_states(s, nstates)
    S = len(rows)
    K = np.array([[0 if i == j else cost_between(s, rows[i], rows[j]) for j in range(S)]
                  for i in range(S)], dtype=np.int64)
    # The costs must obey the triangle inequality (the program refuses them otherwise).
    via = (K[:, :, None] + K[None, :, :]).min(axis=1)
    assert (via >= K).all(), "case %i: costs break the triangle inequality" % idx
    fit = np.array([[fits(s, rows[j], cells[t]) for j in range(S)] for t in range(nt)])
    assert fit.any(axis=1).all(), "case %i: a terminal fits no recoded state" % idx
    lengths = [tree_length(parse_tree(tr), K, fit) for tr in TREES[nt]]
    kept = [[str(least_branch_costs(parse_tree(tr), K, fit))] +
            [kept_clades(parse_tree(tr), K, fit, mode) for mode in (1, 2, 3)]
            for tr in TREES[nt]]
    least, absent = min_steps(s, cells, nt, nstates)
    return s, cells, rows, least, absent, lengths, kept


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["# case\tset\tstates\tleast steps\tbase characters never in the outgroup"
             "\ttree\tlength\tleast branch costs\tgroups kept by \"collapse 1\"\tby \"collapse 2\""
             "\tby \"collapse 3\""]
    states = []
    for idx, params in enumerate(CASES):
        name = "case%02i.dat" % idx
        s, cells, rows, least, absent, lengths, kept = build_case(idx, params)
        S = len(rows)
        states.append(name + "\t" + " ".join(sorted(state_text(row) for row in rows)))
        with open(os.path.join(OUT, name), "w") as f:
            if s.part_costs is not None:
                f.write("cost >>;\n")
            f.write("xread\n%i %i\n" % (len(cells[0]), len(cells)))
            for t, row in enumerate(cells):
                f.write("t%i %s\n" % (t, "".join(row)))
            f.write(";\n")
        for tree, length, groups in zip(TREES[params["nt"]], lengths, kept):
            lines.append("\t".join([name, s.command(), str(S), str(least), str(absent), tree,
                                   str(length)] + groups))
    with open(os.path.join(HERE, "ambaln_oracle.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, "ambaln_oracle_states.txt"), "w") as f:
        f.write("\n".join(states) + "\n")


if __name__ == "__main__":
    main()
