#!/usr/bin/env python3
"""Random cross-check of the macro language's named expressions against their twins in the
script library: on seeded random data sets (discrete, additive, step-matrix and continuous
characters in blocks, missing and polymorphic cells, inactive taxa and characters, equal,
implied or extended implied weighting, random trees), each case evaluates a random selection
of names with random arguments in both languages, one after the other in one session, and
holds the two values equal (or both refused).

  xcheck_twins.py --zem PATH [--seed S] [--cases N] [--jobs J] [--names K] [--keep DIR]

Exit status 0 when every case agrees; otherwise each differing case is printed with its data
file and the two sides."""
import argparse
import concurrent.futures as cf
import os
import random
import shutil
import subprocess
import sys
import tempfile

# name, macro form, script form; {c} a character, {d} a discrete character, {t}/{u} trees,
# {x} a taxon, {n} a node of tree {t}, {a}/{b} states of character {d}
TWINS = [
    ("nstates", "nstates[{c}]", "nstates({c})"),
    ("maxstate", "maxstate[{c}]", "maxstate({c})"),
    ("isinfo", "isinfo[{c}]", "isinfo({c})"),
    ("minsteps:c", "minsteps[{c}]", "minsteps({c})"),
    ("maxsteps:c", "maxsteps[{c}]", "maxsteps({c})"),
    ("minsteps", "minsteps", "minsteps(-1)"),
    ("maxsteps", "maxsteps", "maxsteps(-1)"),
    ("minstepsact", "minstepsact", "minstepsact(-1)"),
    ("maxstepsact:c", "maxstepsact[{c}]", "maxstepsact({c})"),
    ("weight", "weight[{c}]", "weight({c})"),
    ("isact", "isact[{c}]", "isact({c})"),
    ("isadd", "isadd[{c}]", "isadd({c})"),
    ("iscont", "iscont[{c}]", "iscont({c})"),
    ("issank", "issank[{c}]", "issank({c})"),
    ("nummissing", "nummissing[{c}]", "nummissing({c})"),
    ("isactax", "isactax[{x}]", "isactax({x})"),
    ("cost", "cost[{d} {a} {b}]", "cost({d}, {a}, {b})"),
    ("length", "length[{t}]", "length({t})"),
    ("length:c", "length[{t} {c}]", "length({t}, {c})"),
    ("score", "score[{t}]", "score({t})"),
    ("score:c", "score[{t} {c}]", "score({t}, {c})"),
    ("homo", "homo[{t}]", "homo({t})"),
    ("homo:c", "homo[{t} {c}]", "homo({t}, {c})"),
    ("fit", "fit[{t}]", "fit({t})"),
    ("fit:c", "fit[{t} {c}]", "fit({t}, {c})"),
    ("nnodes", "nnodes[{t}]", "nnodes({t})"),
    ("tnodes", "tnodes[{t}]", "tnodes({t})"),
    ("tsize", "tsize[{t}]", "tsize({t})"),
    ("anc", "anc[{t} {n}]", "anc({t}, {n})"),
    ("firstdes", "firstdes[{t} {n}]", "firstdes({t}, {n})"),
    ("sister", "sister[{t} {n}]", "sister({t}, {n})"),
    ("numdes", "numdes[{t} {n}]", "numdes({t}, {n})"),
    ("nodfork", "nodfork[{t} {n}]", "nodfork({t}, {n})"),
    ("isintree", "isintree[{t} {x}]", "isintree({t}, {x})"),
    ("eqtrees", "eqtrees[{t} {u}]", "eqtrees({t}, {u})"),
]


def rand_tree(rng, names):
    """A random tree in parenthetical form, polytomies now and then."""
    nodes = list(names)
    rng.shuffle(nodes)
    internal = 1
    while len(nodes) > 2:
        k = 3 if len(nodes) > 3 and rng.random() < 0.15 else 2
        picks = [nodes.pop(rng.randrange(len(nodes))) for _ in range(k)]
        nodes.append("(" + " ".join(picks) + ")")
        internal += 1
    return "(" + " ".join(nodes) + ")", internal


def make_case(rng):
    nt = rng.randint(4, 11)
    names = ["t%02d" % i for i in range(nt)]
    kinds = []
    nd = rng.randint(2, 8)
    for _ in range(nd):
        kinds.append(rng.choice(["nonadd", "nonadd", "add", "sank", "sanka"]))
    ncont = rng.choice([0, 0, 1, 2])
    nc = ncont + nd
    lines = ["nstates 32;", "xread 'random twins case'", "%d %d" % (nc, nt)]
    if ncont:
        lines.append("&[cont]")
        for t in names:
            vals = []
            for _ in range(ncont):
                r = rng.random()
                if r < 0.1:
                    vals.append("?")
                elif r < 0.25:
                    lo = round(rng.uniform(0, 5), 2)
                    vals.append("%g-%g" % (lo, round(lo + rng.uniform(0.1, 3), 2)))
                else:
                    vals.append("%g" % round(rng.uniform(0, 8), 2))
            lines.append(t + " " + " ".join(vals))
    lines.append("&[num]")
    top = [rng.randint(1, 3) for _ in range(nd)]
    for t in names:
        cells = []
        for j in range(nd):
            r = rng.random()
            if r < 0.08:
                cells.append("?")
            elif r < 0.15:
                a, b = rng.sample(range(top[j] + 1), 2)
                cells.append("[%d%d]" % (min(a, b), max(a, b)))
            else:
                cells.append(str(rng.randint(0, top[j])))
        lines.append(t + " " + "".join(cells))
    lines.append(";")
    for j, k in enumerate(kinds):
        c = ncont + j
        if k == "add":
            lines.append("ccode + %d;" % c)
        elif k.startswith("sank"):
            n = top[j] + 1
            pairs = []
            for a in range(n):
                for b in range(n):
                    if a == b or (k == "sank" and b < a):
                        continue
                    pairs.append("%d%s%d %d" % (a, ">" if k == "sanka" else "/", b, rng.randint(1, 4)))
            lines.append("costs %d = %s;" % (c, " ".join(pairs)))
            lines.append("ccode ( %d;" % c)
    if rng.random() < 0.3:
        lines.append("ccode ] %d;" % rng.randrange(nc))
    if rng.random() < 0.3:
        lines.append("ccode /%d %d;" % (rng.randint(2, 4), rng.randrange(nc)))
    ntrees = rng.randint(1, 3)
    trees = [rand_tree(rng, names) for _ in range(ntrees)]
    lines.append("tread " + " * ".join(t for t, _ in trees) + ";")
    pre, post = [], []
    if rng.random() < 0.3:
        post.append("taxcode - %d;" % rng.randrange(1, nt))
    w = rng.random()
    if w < 0.3:
        pre.append("vodu=%d;" % rng.randint(2, 10))
    elif w < 0.45:
        pre.append("vodu=3; xvodu=;")
        post.append("xvodu [ %s;" % " ".join(
            str(c) for c in sorted(rng.sample(range(nc), max(1, nc // 2)))))
    info = dict(nt=nt, nc=nc, ncont=ncont, top=top, ntrees=ntrees, inner=[k for _, k in trees], pre=" ".join(pre),
                post=" ".join(post))
    return "\n".join(lines) + "\n", info


def pick_args(rng, info):
    t = rng.randrange(info["ntrees"])
    # a node the tree has: a terminal or one of its internal nodes (a node number a tree lacks
    # is -1 to the macro names and refused by the script's node check, as each language has it)
    nodes = info["nt"] + info["inner"][t]
    d = info["ncont"] + rng.randrange(len(info["top"]))
    top = info["top"][d - info["ncont"]]
    return dict(c=rng.randrange(info["nc"]), d=d, t=t, u=rng.randrange(info["ntrees"]),
                x=rng.randrange(info["nt"]), n=rng.randrange(nodes),
                a=rng.randint(0, top), b=rng.randint(0, top))


def run_case(zem, seed, nnames, keep):
    rng = random.Random(seed)
    data, info = make_case(rng)
    rows = []
    for _ in range(nnames):
        name, m, c = rng.choice(TWINS)
        args = pick_args(rng, info)
        rows.append((name, m.format(**args), c.format(**args)))
    work = tempfile.mkdtemp(prefix="xtw")
    try:
        with open(os.path.join(work, "d.dat"), "w") as f:
            f.write(data)
        mac = []
        for i, (name, m, c) in enumerate(rows):
            for side, body in (("M", "set x %s; quote ROWM%d 'x';" % (m, i)),
                               ("C", "runc _c%d.c;" % i)):
                k = len(mac) + 1
                mac.append("label c%d; goto [ _t.run c%d; %s goto ];" % (k, k + 1, body))
            with open(os.path.join(work, "_c%d.c" % i), "w") as f:
                f.write('#include "library_x.h"\nvoid main() { printf("ROWC%d %%.10g\\n", (double) (%s)); }\n' % (i, c))
        mac.append("label c%d;\nquit;\n" % (len(mac) + 1))
        with open(os.path.join(work, "_t.run"), "w") as f:
            f.write("\n".join(mac))
        try:
            out = subprocess.run([zem, "bground", "log stdout; macro=; macfloat 10; report-; var: x; %s proc d.dat; %s proc _t.run;" % (info["pre"], info["post"])],
                                 cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout
        except subprocess.TimeoutExpired:
            return seed, [("(session)", "timeout", "", "")], data, 0
        text = out.decode("latin-1")
        vals = {}
        for line in text.splitlines():
            line = line.strip()
            for side in ("ROWM", "ROWC"):
                if line.startswith(side):
                    key, _, v = line.partition(" ")
                    vals[key] = v.strip()
        bad = []
        compared = 0
        for i, (name, m, c) in enumerate(rows):
            a, b = vals.get("ROWM%d" % i), vals.get("ROWC%d" % i)
            if a is None and b is None:
                continue  # both refused the arguments
            compared += 1
            same = a is not None and b is not None
            if same:
                try:
                    x, y = float(a), float(b)
                    s = max(1.0, abs(x))
                    same = abs(x - y) <= 1e-6 * s or (x != x and y != y)
                except ValueError:
                    same = a == b
            if not same:
                bad.append((name, m, a, b))
        if keep and bad:
            shutil.copytree(work, os.path.join(keep, "seed%d" % seed), dirs_exist_ok=True)
        data = "%s proc d.dat; %s\n%s" % (info["pre"], info["post"], data)
        return seed, bad, data, compared
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zem", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--names", type=int, default=25)
    ap.add_argument("--keep")
    o = ap.parse_args()
    zem = os.path.abspath(o.zem)
    fails = compared = 0
    with cf.ThreadPoolExecutor(max_workers=o.jobs) as ex:
        futs = [ex.submit(run_case, zem, o.seed + k, o.names, o.keep) for k in range(o.cases)]
        for f in futs:
            seed, bad, data, n = f.result()
            compared += n
            if bad:
                fails += 1
                print("=== seed %d: %d of the names differ" % (seed, len(bad)))
                for name, m, a, b in bad:
                    print("  %-14s %-22s macro %-14s script %s" % (name, m, a, b))
                print("  data:\n    " + data.replace("\n", "\n    "))
    print("%d cases, %d values compared, %d cases with differences" % (o.cases, compared, fails))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
