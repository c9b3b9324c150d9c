#!/usr/bin/env python3
"""Expected edit costs of the script function editcost() (cscript_editcost.tsv) on random DNA
sequences with gaps (cscript_editcost.dat): Needleman-Wunsch with substitution cost S and a
cost G for every gap position (editcost's opening and extension costs both G), gaps of the
sequences left out. Run from the repository's top folder:
    python3 tests/oracle/make_cscript_editcost_oracle.py"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
COSTS = [(1, 1), (2, 1), (1, 2), (3, 2), (5, 1)]  # (substitution, gap)


def needleman_wunsch(a, b, sub, gap):
    prev = [j * gap for j in range(len(b) + 1)]
    for i in range(1, len(a) + 1):
        cur = [i * gap] + [0] * len(b)
        for j in range(1, len(b) + 1):
            cur[j] = min(prev[j - 1] + (0 if a[i - 1] == b[j - 1] else sub),
                         prev[j] + gap, cur[j - 1] + gap)
        prev = cur
    return prev[-1]


def main():
    rng = random.Random(53)
    length, taxa = 40, 8
    base = [rng.choice("ACGT") for _ in range(length)]
    rows = []
    for _ in range(taxa):
        row = list(base)
        for k in range(length):  # substitutions and runs of gaps
            r = rng.random()
            if r < 0.15:
                row[k] = rng.choice("ACGT")
            elif r < 0.22:
                for m in range(k, min(length, k + rng.randint(1, 4))):
                    row[m] = "-"
        rows.append("".join(row))
    with open(os.path.join(HERE, "cscript_editcost.dat"), "w") as f:
        f.write("nstates dna;\nxread 'random sequences for editcost'\n%d %d\n&[dna gaps]\n"
                % (length, taxa))
        for t, row in enumerate(rows):
            f.write("s%d %s\n" % (t, row))
        f.write(";\nproc/;\n")
    with open(os.path.join(HERE, "cscript_editcost.tsv"), "w") as f:
        for i in range(taxa):
            for j in range(i + 1, taxa):
                a, b = rows[i].replace("-", ""), rows[j].replace("-", "")
                for sub, gap in COSTS:
                    f.write("%d\t%d\t%d\t%d\t%d\n" % (i, j, sub, gap, needleman_wunsch(a, b, sub, gap)))


if __name__ == "__main__":
    main()
