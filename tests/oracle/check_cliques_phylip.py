#!/usr/bin/env python3
"""Checks cliques_<k>.tsv against PHYLIP's clique program (Debian phylip): the characters of
each largest clique it lists, as splits, must be the cliques stored, each once.

Run from the repository's top folder: python3 tests/oracle/check_cliques_phylip.py
"""
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cliques import OUT, SETS, canonical, split_text  # noqa: E402


def main():
    failed = 0
    for k in range(1, len(SETS) + 1):
        lines = open(os.path.join(OUT, f"cliques_{k}.dat")).read().splitlines()
        nc, n = map(int, lines[1].split())
        rows = [line.split() for line in lines[2:2 + n]]
        chars = [frozenset(t for t in range(n) if rows[t][1][c] == "1") for c in range(nc)]
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "infile"), "w") as f:
                f.write(f"{n} {nc}\n")
                for name, cells in rows:
                    f.write(f"{name:<10}{cells}\n")
            subprocess.run(["phylip", "clique"], input="Y\n", text=True, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            text = open(os.path.join(work, "outfile")).read()
        got = set()
        for listed in re.findall(r"Characters: \(([^)]*)\)", text):
            splits = {canonical(chars[int(c) - 1], n) for c in listed.split()} - {None}
            got.add(" ".join(sorted(split_text(s) for s in splits)))
        want = set(open(os.path.join(OUT, f"cliques_{k}.tsv")).read().splitlines()[1:])
        print(f"set {k}: {'same' if got == want else 'DIFFERENT'} ({len(got)} clique(s))")
        failed += got != want
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
