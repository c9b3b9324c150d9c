#!/usr/bin/env python3
"""The sets the script library's combine() must hand to its callback, for
tests/cmd/cscript/xlib_oracle.sh.

Each case starts with a line "combinations NUM MIN MAX" or "permutations NUM", followed by one
line per set, its elements joined by blanks. Combinations are those of Python's
itertools.combinations for every size from MIN to MAX, in itertools' order (size by size, each
size lexicographically), which is the order combine() calls back in. Permutations are those of
itertools.permutations, sorted: combine() must produce the same set, in an order of its own.
Run from the repository's top folder: python3 tests/oracle/make_xlib_combine_oracle.py
"""
import itertools
import os

COMBINATIONS = [(4, 2, 2), (5, 1, 5), (6, 2, 4), (7, 3, 3), (8, 0, 2), (3, 1, 1), (9, 4, 5)]
PERMUTATIONS = [1, 2, 3, 4, 5, 6]


def main():
    lines = []
    for num, least, most in COMBINATIONS:
        lines.append(f"combinations {num} {least} {most}")
        for k in range(least, most + 1):
            lines.extend(" ".join(map(str, c)) for c in itertools.combinations(range(num), k))
    for num in PERMUTATIONS:
        lines.append(f"permutations {num}")
        lines.extend(sorted(" ".join(map(str, p)) for p in itertools.permutations(range(num))))
    with open(os.path.join("tests", "oracle", "xlib_combine.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
