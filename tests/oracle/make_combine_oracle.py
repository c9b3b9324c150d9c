#!/usr/bin/env python3
"""The sets "combine" must yield, for tests/unit/macro/iterators_oracle_test.cpp.

Each case starts with a line "combinations X MIN MAX" or "permutations X" and is followed by
one line per set, its elements joined by blanks. The sets are those of Python's
itertools.combinations (every size from MIN to MAX) and itertools.permutations; they are
written in the order "combine" hands them over:
- combinations: lexicographically, each set followed by its extensions, which is the order of
  the sorted tuples;
- permutations: counting through a mixed-radix counter of X-1 digits (digit i from 0 to X-1-i,
  the last the least significant), each value exchanging, for i = 0 to X-2, the entries at i and
  i + digit i of the list 0..X-1.
Run from the repository's top folder: python3 tests/oracle/make_combine_oracle.py
"""
import itertools
import os

COMBINATIONS = [(4, 1, 3), (5, 2, 2), (6, 1, 6), (7, 3, 4), (3, 1, 1), (5, 5, 5)]
PERMUTATIONS = [1, 2, 3, 4, 5]


def counter_order(x):
    digits = [0] * max(x - 1, 0)
    while True:
        perm = list(range(x))
        for i, d in enumerate(digits):
            if d:
                perm[i], perm[i + d] = perm[i + d], perm[i]
        yield tuple(perm)
        i = len(digits) - 1
        while i >= 0:
            digits[i] += 1
            if digits[i] < x - i:
                break
            digits[i] = 0
            i -= 1
        if i < 0:
            return


def main():
    lines = []
    for x, least, most in COMBINATIONS:
        sets = [c for k in range(least, most + 1) for c in itertools.combinations(range(x), k)]
        lines.append(f"combinations {x} {least} {most}")
        lines.extend(" ".join(map(str, c)) for c in sorted(sets))
    for x in PERMUTATIONS:
        order = list(counter_order(x))
        assert sorted(order) == sorted(itertools.permutations(range(x)))
        assert len(set(order)) == len(order)
        lines.append(f"permutations {x}")
        lines.extend(" ".join(map(str, p)) for p in order)
    here = os.path.join("tests", "oracle", "combine_itertools.txt")
    with open(here, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
