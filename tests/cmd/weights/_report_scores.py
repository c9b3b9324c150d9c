#!/usr/bin/env python3
"""Reports between two score dumps: no listing, export or report may change what a later
"scores" or "cscores" reads.

Without options, a fixed table: every report command of REPORTS between two dumps, for each
data set of DATA under each weighting of WEIGHTINGS (inactive taxa in all but the first), one
ZEM session per pair. A session that stops on a report (a refusal for that data) is run
again from the next report, and the refusal is listed.

  --seed S --cases N [--jobs J]   random data sets (non-additive, additive, symmetric and
                                  asymmetric step matrices, continuous, polymorphic and
                                  missing cells), random weighting, random inactive taxa and
                                  a random sequence of reports; prints the failing cases and
                                  a count.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from multiprocessing import Pool

ZEM = os.environ.get("ZEM", "zem")
MARK = "==DUMP=="

DATA = {
    # Non-additive and additive characters.
    "discrete": (
        "xread 6 8\n"
        "A 000000 B 011101 C 021201 D 112310 E 122410 F 113011 G 001101 H 104210\n;\n"
        "ccode + 1 4;\nproc/;\n"),
    # A continuous block, then discrete characters.
    "continuous": (
        "nstates 32;\nxread 5 8\n&[cont]\n"
        "A 0.5 1.2\nB 0.7 2.5\nC 3.1 2.2\nD 4.0-4.5 0.1\nE 2.2 ?\nF 1.9 3.3\nG 0.1 1.0\n"
        "H 5.5 2.0\n&[num]\nA 010\nB 110\nC 121\nD 021\nE 001\nF 111\nG 000\nH 12[01]\n"
        ";\nproc/;\n"),
    # Symmetric and asymmetric step matrices (one with an unobserved state and ancestral
    # states), with a non-additive character.
    "stepmatrix": (
        "nstates 32;\nxread 4 8\n"
        "A 1040 B 0331 C 2300 D 3220 E 1131 F 2000 G 0[12]01 H 1?11\n;\n"
        "costs 0 = 0/1 1 0/2 2 0/3 3 1/2 1 1/3 2 2/3 3;\nccode ( 0;\n"
        "costs 1 = 0>1 1 0>2 3 0>3 1 1>0 2 1>2 1 1>3 2 2>0 1 2>1 3 2>3 2 3>0 1 3>1 1 3>2 3;\n"
        "ccode ( 1;\nancstates 1;\n"
        "costs 2 = 0/1 2 0/2 1 0/3 1 0/4 2 1/2 1 1/3 4 1/4 1 2/3 1 2/4 1 3/4 3;\nccode ( 2;\n"
        "proc/;\n"),
    # Complexes of linked characters (read with links on).
    "linked": (
        "xread 11 10\n"
        "t0 0--0--10110 t1 1000--20001 t2 0--10020100 t3 11010132111 t4 0--11130100\n"
        "t5 10110121011 t6 0--0--21100 t7 10010110100 t8 0--0--11011 t9 11111120111\n;\n"
        "proc/;\n"),
}
LINKS = "xlinks 1:1 <+2 2 0 >; xlinks 3:0 < 4 - > < 5 - >;"

# (label, before reading, after reading, inactive taxa)
WEIGHTINGS = [
    ("equal, all taxa active", "", "", False),
    ("equal", "", "", True),
    ("implied", "vodu=3;", "", True),
    ("extended implied, two sets", "vodu=;", "xvodu =; xvodu [ 0 2; xvodu [ 1 3;", True),
    ("extended implied, own concavities", "vodu=3;", "xvodu (;", True),
    ("auto-weighting", "", "vodu + 3;", True),
]

REPORTS = [
    "info", "info-", "minmax", "minmax-", "minmax*", "minmax -*", "minmax <", "minmax >",
    "xread*", "xread**", "xread-", "xread-*", "xread--", "xread[", "xread!", "xread!(0)",
    "xread:(0)", "export r.nex", "export * r2.nex", "export ! r.fas", "export + r3.nex",
    "cscores", "chomo", "scores*", "ccode", "taxcode", "cnames", "vodu",
]


def session(data_name, data_text, setup, inactive, reports, workdir):
    """setup: the commands (before reading, after reading)."""
    """Runs one session; returns (dumps, stopped_output)."""
    path = os.path.join(workdir, "d.dat")
    with open(path, "w") as f:
        f.write(data_text)
    pre = ""
    post = ""
    if data_name == "linked":
        pre = "xlinks=3;"
        post = LINKS
    cmds = ["log /dev/null;", "macro=;", pre, setup[0], "proc d.dat;", post, setup[1]]
    if inactive:
        cmds.append("taxcode - %s;" % inactive)
    cmds += ["keep 0; rseed 1; mult=rep 2 hold 3 wagner;", "log stdout;",
             "quote %s;" % MARK, "scores; cscores;"]
    for r in reports:
        cmds += ["log /dev/null;", r + ";", "log stdout;", "quote %s;" % MARK,
                 "scores; cscores;"]
    cmds.append("zzz;")
    p = subprocess.run([ZEM, "bground", " ".join(cmds)], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, cwd=workdir, timeout=120)
    dumps = []
    for line in p.stdout.splitlines():
        if line.strip() == MARK:
            dumps.append([])
        elif dumps and not line.startswith("Log file: "):
            dumps[-1].append(line.rstrip())
    return ["\n".join(d).strip("\n") for d in dumps], p.stdout, p.stderr


def check(data_name, data_text, setup, inactive, reports, workdir):
    """Returns a list of (report, verdict) for every report, in order."""
    verdicts = []
    todo = list(reports)
    while todo:
        dumps, out, err = session(data_name, data_text, setup, inactive, todo, workdir)
        if not dumps:
            verdicts.append(("(set-up)", "refused"))
            return verdicts
        first = dumps[0]
        for i, d in enumerate(dumps[1:]):
            verdicts.append((todo[i], "same" if d == first else "CHANGED"))
        done = len(dumps) - 1
        if done == len(todo):
            break
        # The session stopped on report done: a refusal for this data.
        verdicts.append((todo[done], "refused"))
        todo = todo[done + 1:]
    return verdicts


def table():
    bad = 0
    with tempfile.TemporaryDirectory() as w:
        for name, text in DATA.items():
            for label, before, after, inactive in WEIGHTINGS:
                v = check(name, text, (before, after), "3 4" if inactive else "", REPORTS, w)
                if v == [("(set-up)", "refused")]:
                    print("%s, %s: refused" % (name, label))
                    continue
                same = [r for r, x in v if x == "same"]
                refused = [r for r, x in v if x == "refused"]
                other = [(r, x) for r, x in v if x not in ("same", "refused")]
                print("%s, %s: %d reports leave the scores" % (name, label, len(same)))
                if refused:
                    print("  refused: " + ", ".join(refused))
                for r, x in other:
                    print("  %s: %s" % (r, x))
                    bad += 1
    return bad


# ---- Random cases ---------------------------------------------------------------------------

def random_costs(rng, k, symmetric):
    parts = []
    for a in range(k):
        for b in range(k):
            if a == b or (symmetric and b < a):
                continue
            parts.append("%d%s%d %d" % (a, "/" if symmetric else ">", b, rng.randint(1, 4)))
    return " ".join(parts)


def random_data(rng):
    nt = rng.randint(6, 11)
    ncont = rng.choice([0, 0, 1, 2])
    nd = rng.randint(3, 8)
    names = ["t%02d" % i for i in range(nt)]
    kinds = [rng.choice(["non", "add", "sym", "asym"]) for _ in range(nd)]
    states = [rng.randint(2, 5) for _ in range(nd)]
    rows = []
    for t in range(nt):
        cells = []
        for c in range(nd):
            u = rng.random()
            if u < 0.08:
                cells.append("?")
            elif u < 0.16:
                a, b = sorted(rng.sample(range(states[c]), 2))
                cells.append("[%d%d]" % (a, b))
            else:
                cells.append(str(rng.randrange(states[c])))
        rows.append("".join(cells))
    text = "nstates 32;\nxread\n%d %d\n" % (ncont + nd, nt)
    if ncont:
        text += "&[cont]\n"
        for t in range(nt):
            vals = []
            for _ in range(ncont):
                if rng.random() < 0.1:
                    vals.append("?")
                else:
                    v = round(rng.uniform(0, 9), 3)
                    vals.append("%.3f-%.3f" % (v, v + 0.5) if rng.random() < 0.15 else "%.3f" % v)
            text += "%s %s\n" % (names[t], " ".join(vals))
        text += "&[num]\n"
    for t in range(nt):
        text += "%s %s\n" % (names[t], rows[t])
    text += ";\n"
    for c, kind in enumerate(kinds):
        cc = c + ncont
        if kind == "add":
            text += "ccode + %d;\n" % cc
        elif kind in ("sym", "asym"):
            text += "costs %d = %s;\nccode ( %d;\n" % (
                cc, random_costs(rng, states[c], kind == "sym"), cc)
            if kind == "asym" and rng.random() < 0.4:
                text += "ancstates %d;\n" % cc
    text += "proc/;\n"
    return text, nt, ncont + nd


def random_case(args):
    seed, case = args
    rng = random.Random(seed * 1000003 + case)
    text, nt, nc = random_data(rng)
    scheme = rng.choice(["equal", "implied", "xsets", "xown", "auto"])
    if scheme == "equal":
        setup = ("", "")
    elif scheme == "implied":
        setup = ("vodu=%d;" % rng.randint(1, 12), "")
    elif scheme == "xsets":
        chars = list(range(nc))
        rng.shuffle(chars)
        cut = rng.randint(1, len(chars) - 1)
        setup = ("vodu=;", "xvodu =; xvodu [ %s; xvodu [ %s;" % (
            " ".join(map(str, chars[:cut])), " ".join(map(str, chars[cut:]))))
    elif scheme == "xown":
        setup = ("vodu=%d;" % rng.randint(1, 12), "xvodu (;")
    else:
        setup = ("", "vodu + %d;" % rng.randint(1, 6))
    k = rng.randint(0, min(3, nt - 5))
    inactive = " ".join(map(str, sorted(rng.sample(range(1, nt), k))))
    reports = [rng.choice(REPORTS) for _ in range(rng.randint(2, 5))]
    with tempfile.TemporaryDirectory() as w:
        try:
            v = check("random", text, setup, inactive, reports, w)
        except subprocess.TimeoutExpired:
            v = [("(session)", "timed out")]
    bad = [(r, x) for r, x in v if x not in ("same", "refused") and not x.startswith("stopped")]
    if not bad:
        return None
    return "case %d (seed %d): %s, inactive [%s], reports %s: %s\n%s" % (
        case, seed, " ".join(setup).strip() or "equal weights", inactive, "; ".join(reports),
        ", ".join("%s %s" % b for b in bad), text)


def random_run(seed, cases, jobs):
    failures = 0
    with Pool(jobs) as pool:
        for r in pool.imap_unordered(random_case, [(seed, c) for c in range(cases)]):
            if r:
                failures += 1
                print(r, flush=True)
    print("%d random cases (seed %d), %d failures" % (cases, seed, failures))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=1)
    a = ap.parse_args()
    if a.seed is None:
        return 1 if table() else 0
    return 1 if random_run(a.seed, a.cases, a.jobs) else 0


if __name__ == "__main__":
    sys.exit(main())
