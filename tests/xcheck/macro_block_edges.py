#!/usr/bin/env python3
"""Random macro files whose lines fall across the edges of the blocks a run file is read in.

Each case is a random run file of macro statements (references in quotes, formats, dollar
words, signs, loops, comments), its lines padded at random so that block edges (every 4,096
bytes) fall inside them, often on a reference's first character. The same lines are written
again, each moved past the next edge when it would cross one, so that no edge falls inside a
line. ZEM must print the same for both.

    macro_block_edges.py ZEM [--cases N] [--seed S] [--jobs J]

Exit status 0 when every case agreed; the first disagreement is shown with its seed.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

BLOCK = 4096
HEAD = ("macro=; var: a b c s t[3];\n"
        "set a 1; set b 2; set c 3; set s $word; setarray 3 t 4 5 6;\n")
LINES = [
    "set a 'b' + 1;",
    "set b 'a' - 'c';",
    "quote A 'a' B \"b\" C '/2.1c';",
    "quote S $s T 't[1]' 't[2]';",
    "if ('a' > 3) set a 0; end",
    "if ('c' == 'c') quote EQ 'c'; else quote NE; end",
    "set b -3;",
    "set c -'a';",
    "set a --;",
    "set b ++;",
    "set c - 2;",
    "set c += 'b';",
    "/* a comment with 'a' and \"b\" */ quote AFTER_COMMENT;",
    "loop 1 2 set a 'a' + #1; stop",
    "quote F '/4.2a' '/0b';",
    "set t[0] 'a' * 'b';",
    "quote L 't[0]' $s;",
]


def make_case(rng):
    lines = [rng.choice(LINES) for _ in range(rng.randint(20, 60))]
    pads = []
    at = len(HEAD)
    for line in lines:
        # most lines start anywhere; some put one of their characters on the next edge
        if rng.random() < 0.5:
            into = rng.randrange(len(line))
            edge = (at // BLOCK + 1) * BLOCK
            pad = edge - 1 - into - at
            if pad < 0:
                pad += BLOCK
        else:
            pad = rng.randint(0, 200)
        pads.append(pad)
        at += pad + len(line) + 1
    cut = HEAD + "".join(" " * p + l + "\n" for p, l in zip(pads, lines)) + "quit;\n"
    aligned = HEAD
    for line in lines:
        at = len(aligned)
        if at // BLOCK != (at + len(line)) // BLOCK:
            aligned += " " * ((at // BLOCK + 1) * BLOCK - at)
        aligned += line + "\n"
    return cut, aligned + "quit;\n"


def run(zem, text):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "q.run"), "w") as f:
            f.write(text)
        p = subprocess.run([zem, "bground", "log stdout; proc q.run;"], cwd=d,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=120)
    out = p.stdout.decode("latin-1").splitlines()
    return [l for l in out if not l.startswith("Reading from")], p.returncode


def check(zem, seed):
    cut, aligned = make_case(random.Random(seed))
    a = run(zem, cut)
    b = run(zem, aligned)
    return seed, a == b, a, b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zem")
    ap.add_argument("--cases", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()
    seeds = range(args.seed, args.seed + args.cases)
    bad = 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for seed, same, a, b in pool.map(lambda s: check(args.zem, s), seeds):
            if same:
                continue
            bad += 1
            if bad == 1:
                print("seed %d: the outputs differ" % seed)
                print("--- lines across block edges (status %d):" % a[1])
                print("\n".join(a[0][-12:]))
                print("--- no line across an edge (status %d):" % b[1])
                print("\n".join(b[0][-12:]))
    print("%d cases, %d differ" % (args.cases, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
