#!/usr/bin/env python3
"""Recoded states and cost matrices of small complexes of linked characters, computed apart
from ZEM: each case states its rules as Python predicates over a whole combination of member
states, every combination is tried (first member slowest, inapplicable before state 0), and
each pair cost is the member table (nonadditive w, additive w * |b - a|, w when a member arises,
nothing when it becomes inapplicable) plus the penalties of rules broken by exactly one of the
two combinations, the discounts of serial homologs and the extra costs of dynamic links. A
dynamic link that breaks the triangle inequality is lowered by the excess until none is left.

Writes links_oracle.txt beside this script (read by tests/unit/links/links_oracle_test.cpp):
    case NAME / commands TEXT / states N + rows / costs + rows / end
Run from anywhere: python3 tests/oracle/make_links_oracle.py
"""
import itertools
import os

INAPP = -1


class Case:
    def __init__(self, name, commands, members, rules, penalties=(), dynamic=None, serial=None,
                 pruned=None):
        self.name = name
        self.commands = commands
        # members: (states tried, additive, weight, can be inapplicable)
        self.members = members
        self.rules = rules          # predicates a legal combination meets
        self.penalties = penalties  # (penalty, predicate broken by a combination)
        self.dynamic = dynamic      # [penalty, applies(a, b)]: extra cost of a transformation
        self.serial = serial        # (positions, weight, V): additive serial homologs


def combinations(case):
    values = []
    for states, _add, _w, inapp in case.members:
        values.append(([INAPP] if inapp else []) + list(states))
    return [c for c in itertools.product(*values) if all(rule(c) for rule in case.rules)]


def member_cost(case, a, b):
    m = 0
    for (states, additive, w, _i), x, y in zip(case.members, a, b):
        if x == y or y == INAPP:
            continue
        if x == INAPP:
            m += w
        else:
            m += w * abs(y - x) if additive else w
    return m


def serial_discount(case, a, b):
    if not case.serial:
        return 0
    positions, w, v = case.serial
    inc = [w * (b[p] - a[p]) for p in positions if a[p] >= 0 and b[p] >= 0 and b[p] > a[p]]
    dec = [w * (a[p] - b[p]) for p in positions if a[p] >= 0 and b[p] >= 0 and b[p] < a[p]]
    d = 0
    for moves in (inc, dec):
        if sum(moves) > v:
            d += sum(moves) - max(v, max(moves))
    return d


def cost_matrix(case, combs):
    n = len(combs)
    rows = [[0] * n for _ in range(n)]
    for i, a in enumerate(combs):
        for j, b in enumerate(combs):
            if i == j:
                continue
            p = 0
            for pen, broken in case.penalties:
                if broken(a) != broken(b):
                    p += pen
            p -= serial_discount(case, a, b)
            if case.dynamic and case.dynamic[1](a, b):
                p += case.dynamic[0]
            rows[i][j] = p + member_cost(case, a, b)
    return rows


def first_violation(rows):
    n = len(rows)
    for a in range(n):
        for b in range(n):
            if b == a:
                continue
            for c in range(n):
                if c not in (a, b) and rows[a][b] + rows[b][c] < rows[a][c]:
                    return a, b, c
    return None


def settled_costs(case, combs):
    rows = cost_matrix(case, combs)
    while case.dynamic:
        bad = first_violation(rows)
        if not bad:
            break
        a, b, c = bad
        if not (case.dynamic[0] > 0 and case.dynamic[1](combs[a], combs[c])):
            raise SystemExit(f"{case.name}: triangle broken by something else")
        case.dynamic[0] -= rows[a][c] - rows[a][b] - rows[b][c]
        rows = cost_matrix(case, combs)
    return rows


def two(a, b):
    return a, b


XREAD_TWO = "xread 4 6 A 0-01 B 1010 C 1101 D 1110 E 0?11 F 0011;"
XREAD_COMPACT = "xread 3 5 A 0-- B 100 C 111 D 100 E 0--;"
XREAD_SERIAL = "xread 2 4 A 00 B 11 C 22 D 02; ccode + 0 1 /2 0 1;"
XREAD_FOUR = "xread 4 5 A 0--0 B 1002 C 1111 D 1012 E 0--1;"

BIN = (0, 1)
CASES = [
    Case("inapplicable", f"xlinks=3; {XREAD_TWO} xlinks 0:0 < 1 - >;",
         [(BIN, False, 1, False), (BIN, False, 1, True)],
         [lambda c: (c[1] == INAPP) == (c[0] == 0)]),
    Case("group", f"xlinks=3; {XREAD_TWO} xlinks 0:1 {{ 1 0 & 2 1 }};",
         [(BIN, False, 1, False)] * 3,
         [lambda c: c[0] != 1 or (c[1] == 0 and c[2] == 1)]),
    Case("penalty", f"xlinks=3; {XREAD_TWO} xlinks 0:1 <+2 1 0 >;",
         [(BIN, False, 1, False)] * 2, [],
         penalties=[(2, lambda c: c[0] == 1 and c[1] != 0)]),
    Case("dynamic", f"xlinks=3; {XREAD_TWO} xlinks 0:1 [+3 1 0>1 ];",
         [(BIN, False, 1, False)] * 2, [],
         dynamic=[3, lambda a, b: a[1] == 0 and b[1] == 1 and b[0] == 1]),
    Case("serial", f"xlinks=3; {XREAD_SERIAL} xlinks * 0 1;",
         [((0, 1, 2), True, 2, False)] * 2, [], serial=((0, 1), 2, 7)),
    Case("compacted", f"xlinks=3; {XREAD_COMPACT} xlinks 0:0 <1 -> <2 ->;",
         [(BIN, False, 1, False), (BIN, False, 1, True), (BIN, False, 1, True)],
         [lambda c: (c[1] == INAPP) == (c[0] == 0), lambda c: (c[2] == INAPP) == (c[0] == 0),
          # the data show 2 following 1 wherever both apply
          lambda c: c[2] == c[1]]),
    Case("not_compacted", f"xlinks=3; {XREAD_COMPACT} xlinks &0; xlinks 0:0 <1 -> <2 ->;",
         [(BIN, False, 1, False), (BIN, False, 1, True), (BIN, False, 1, True)],
         [lambda c: (c[1] == INAPP) == (c[0] == 0), lambda c: (c[2] == INAPP) == (c[0] == 0)]),
    Case("four", f"xlinks=3; {XREAD_FOUR} ccode + 3; xlinks &0; xlinks 0:0 <1 -> <2 -> "
                 "1:1 <+2 3 2 >;",
         [(BIN, False, 1, False), (BIN, False, 1, True), (BIN, False, 1, True),
          ((0, 1, 2), True, 1, False)],
         [lambda c: (c[1] == INAPP) == (c[0] == 0), lambda c: (c[2] == INAPP) == (c[0] == 0)],
         penalties=[(2, lambda c: c[1] == 1 and c[3] != 2)]),
]


def main():
    out = []
    for case in CASES:
        combs = combinations(case)
        rows = settled_costs(case, combs)
        out.append(f"case {case.name}")
        out.append(f"commands {case.commands}")
        out.append(f"states {len(combs)}")
        out.extend(" ".join(str(v) for v in c) for c in combs)
        out.append("costs")
        out.extend(" ".join(str(v) for v in r) for r in rows)
        out.append("end")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "links_oracle.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
