#!/usr/bin/env python3
"""Random cross-check of parallel tasks against their master.

Each case is a generated data set (binary or multistate characters, some additive, weighted or
inactive, missing cells), a weighting scheme (equal weights or implied weighting), a mix of
constraints that a hidden tree satisfies (positive groups, some with a floating member, negative
groups, a floating or a full tree constraint) and inactive taxa (the negative groups are drawn
against the hidden tree pruned to the active taxa: every constraint set is one a tree keeps). One master session reads it and
runs a series of jobs, each of one kind:

  from-master   a task of one, sent the master's tree: its reports ("score", "mono *") and a
                swap of that tree must print what the master prints running the same commands
                serially on the same tree;
  notrees       a task of one that builds its own trees from a seed: the same, from the seed;
  ptbr          parallel TBR of the master's tree: the tree got back keeps the constraints and
                is no longer than the tree sent;
  sectors       sectors for the tasks ("sectors * N 0"): the trees got back keep the
                constraints and are no longer than the tree sent;
  pcoord M      a coordinated xmult ("pcoord 1", "2:3", "3:3", "4" with consensus
                stabilization): every tree got back keeps the constraints, and the master's
                lengths of them are the lengths the tasks printed of their own trees.

Every job must end (a time bound on the session), and no task may print an internal error.
Under MPI the master runs with a pool of three under mpiexec on this host; under PVM a private
daemon is started (and halted) for the run.

    tests/xcheck/xcheck_tasks.py --zem build/zem --seed 1 --cases 10 --mode mpi
    tests/xcheck/xcheck_tasks.py --zem build/zem --seed 5 --cases 100 --mode both --jobs 2
    tests/xcheck/xcheck_tasks.py --zem build/zem --show 7      # case 7's data and commands

A case is fixed by its seed and index (--seed S --first I --cases 1 runs it again).
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

JOB_KINDS = ["from-master", "notrees", "ptbr", "sectors", "pcoord"]
INTERNAL = re.compile(r"Internal error|Segmentation|Aborted|OCCURED|data transmission|"
                      r"Unknown command|Unrecognized")
# A search refused by constraints the builds cannot meet is the search's matter, not the
# tasks': the same commands run serially say the same.
SEARCH_REFUSAL = "cannot build a tree with specified constraints"
# Sectors refused for a tree too small to divide, or a sector without an informative
# character (the job comes last).
SECTORS_REFUSALS = ("Can't divide tree in chunks", "could not be set up as reduced data")


# ---- Generation ------------------------------------------------------------------------------

def random_tree(rng, taxa):
    """A random rooted binary tree over taxa (a list), as nested tuples."""
    nodes = [t for t in taxa]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append((a, b))
    return nodes[0]


def leaves(t):
    return [t] if isinstance(t, int) else leaves(t[0]) + leaves(t[1])


def clades(t, out):
    if isinstance(t, int):
        return
    out.append(sorted(leaves(t)))
    clades(t[0], out)
    clades(t[1], out)


def newick(t):
    return str(t) if isinstance(t, int) else "(" + newick(t[0]) + " " + newick(t[1]) + ")"


def contract(t, keep):
    """The tree t as a group string, keeping only the clades in keep (sets of taxa)."""
    if isinstance(t, int):
        return [str(t)]
    inner = contract(t[0], keep) + contract(t[1], keep)
    if frozenset(leaves(t)) in keep:
        return ["(" + " ".join(inner) + ")"]
    return inner


def evolve(rng, tree, states, prob):
    """One character on the hidden tree: a state at the root, changes along the branches."""
    cells = {}

    def down(t, s):
        if rng.random() < prob:
            s = rng.randrange(states)
        if isinstance(t, int):
            cells[t] = s
            return
        down(t[0], s)
        down(t[1], s)

    down(tree, rng.randrange(states))
    return cells


class Case:
    def __init__(self, seed, index):
        self.rng = random.Random(f"{seed}-{index}")
        self.index = index
        self.make()

    def make(self):
        rng = self.rng
        nt = rng.randint(9, 24)
        nc = rng.randint(8, 30)
        self.nt = nt
        states = rng.choice([2, 2, 3, 4])
        # Taxon 0 is the outgroup: the hidden tree hangs the others below it.
        inner = random_tree(rng, list(range(1, nt)))
        self.tree = (0, inner)
        rows = {t: [] for t in range(nt)}
        for _ in range(nc):
            cells = evolve(rng, self.tree, states, rng.choice([0.1, 0.2, 0.35]))
            for t in range(nt):
                c = str(cells[t])
                if rng.random() < 0.05:
                    c = "?"
                rows[t].append(c)
        self.data = "xread\n'generated'\n%d %d\n" % (nc, nt)
        self.data += "".join("t%d %s\n" % (t, "".join(rows[t])) for t in range(nt)) + ";\n"
        settings = []
        self.weighting = rng.choice(["equal", "equal", "implied"])
        self.pre = "vodu = %d; " % rng.choice([3, 6, 10]) if self.weighting == "implied" else ""
        for c in rng.sample(range(nc), rng.randint(0, 3)):
            settings.append("ccode + %d;" % c)
        for c in rng.sample(range(nc), rng.randint(0, 2)):
            settings.append("ccode /%d %d;" % (rng.randint(2, 4), c))
        for c in rng.sample(range(nc), rng.randint(0, 2)):
            settings.append("ccode ] %d;" % c)
        # Constraints the hidden tree keeps.
        all_clades = []
        clades(inner, all_clades)
        groups = [c for c in all_clades if 2 <= len(c) <= nt - 3]
        cons = []
        self.kinds = []
        pos = []
        if groups and rng.random() < 0.7:
            pos = rng.sample(groups, min(len(groups), rng.randint(1, 3)))
            parts = []
            for g in pos:
                if len(g) >= 3 and rng.random() < 0.3:
                    f = rng.choice(g)
                    parts.append("+[" + " ".join(str(x) if x != f else "(%d)" % x
                                                  for x in g) + "]")
                    self.kinds.append("floater")
                else:
                    parts.append("+[" + " ".join(map(str, g)) + "]")
            cons += parts
            self.kinds.append("groups")
        if rng.random() < 0.5:
            clade_sets = set(frozenset(c) for c in all_clades)
            negs = []
            for _ in range(20):
                k = rng.randint(2, max(2, nt // 2))
                s = frozenset(rng.sample(range(1, nt), k))
                if s not in clade_sets and len(s) < nt - 2:
                    negs.append(sorted(s))
                if len(negs) >= rng.randint(1, 2):
                    break
            if negs:
                cons.append(negs)
        if groups and rng.random() < 0.6:
            keep = set(frozenset(c) for c in rng.sample(groups, min(len(groups), 3)))
            if rng.random() < 0.5:
                # floating: only some taxa placed (the outgroup at the root)
                # (the taxa of the positive groups are placed: a group with a taxon the
                # tree leaves floating is refused by the constraint check, serially too)
                in_groups = set(x for g in pos for x in g)
                present = [0] + [t for t in range(1, nt) if t in in_groups or rng.random() < 0.6]
                kept = [g for g in keep if g <= set(present)]
                sub = contract(self.tree, set(kept))
                sub = self.prune(self.tree, set(present), set(kept))
                cons.append("== " + sub)
                self.kinds.append("floating-tree")
            else:
                cons.append("= (" + " ".join(contract(self.tree, keep)) + ")")
                self.kinds.append("tree")
        inact = rng.sample(range(1, nt), rng.randint(1, 2)) if rng.random() < 0.4 else []
        # The negative groups come last, once the inactive taxa are known: a tree holds only
        # active taxa, and a negative group whose active taxa form a group of the hidden tree
        # pruned to them (a single taxon is a group; so are all taxa but the outgroup) could not
        # be kept by any tree with the other constraints.
        active_clades = set()
        kept_taxa = set(range(nt)) - set(inact)
        for c in all_clades + [[t] for t in range(nt)]:
            active_clades.add(frozenset(c) & kept_taxa)
        for k, item in enumerate(cons):
            if isinstance(item, list):
                negs = [n for n in item if frozenset(n) & kept_taxa not in active_clades
                        and len(frozenset(n) & kept_taxa) > 1]
                cons[k] = " ".join("-[" + " ".join(map(str, n)) + "]" for n in negs)
                if negs:
                    self.kinds.insert(self.kinds.index("groups") + 1 if "groups" in self.kinds
                                      else 0, "negatives")
        cons = [c for c in cons if c]
        self.constrained = bool(cons)
        if cons:
            settings.append("force " + " ".join(cons) + "; constrain=;")
        if inact:
            settings.append("taxcode - " + " ".join(map(str, inact)) + ";")
            self.kinds.append("inactive")
        self.settings = " ".join(settings)
        self.seed = rng.randint(1, 1000)

    def prune(self, t, present, keep):
        def walk(t):
            if isinstance(t, int):
                return [str(t)] if t in present else []
            inner = walk(t[0]) + walk(t[1])
            here = frozenset(x for x in leaves(t) if x in present)
            if here in keep and len(inner) > 1:
                return ["(" + " ".join(inner) + ")"]
            return inner
        return "(" + " ".join(walk(t)) + ")"

    def jobs(self, mode):
        """The session's commands and the job list: (kind, name, marker text)."""
        rng = self.rng
        cmds = []
        jobs = []
        swap = rng.choice(["spr", "tbr"])
        start = "keep 0; rseed %d; mult=rep 1 hold 1 wagner; keep 1;" % self.seed
        # Sectors need trees that divide into chunks of ten nodes at least.
        # (a tree that does not divide is refused: that job comes last)
        offer = [k for k in JOB_KINDS if k != "sectors" or self.nt >= 20]
        kinds = rng.sample(offer, rng.randint(2, 4))
        kinds.sort(key=lambda k: k == "sectors")
        mono_star = "mono *;" if "groups" in self.kinds else ""
        mono_minus = "mono -;" if self.constrained else ""
        for k, kind in enumerate(kinds):
            name = "j%d" % k
            if kind == "from-master":
                x = "score; %s bbreak=%s; score; %s" % (mono_star, swap, mono_minus)
                cmds.append(f"{start} pzem begin {name} 1 = quote ==T{k}; {x} quote ==E{k}; "
                            f"return text notrees; pzem get {name}; quote ==M{k}; {x} "
                            f"quote ==E{k};")
            elif kind == "notrees":
                x = "rseed %d; mult=rep 2 hold 3 wagner; score; %s" % (rng.randint(1, 999), mono_minus)
                cmds.append(f"keep 0; pzem begin {name} 1 / notrees = quote ==T{k}; {x} "
                            f"quote ==E{k}; return text notrees; pzem get {name}; "
                            f"quote ==M{k}; {x} quote ==E{k};")
            elif kind == "ptbr":
                tasks = rng.randint(2, 3)
                cmds.append(f"{start} quote ==S{k}; score; pzem begin {name} {tasks} /swap "
                            f"{rng.choice(['-', '', '+'])} 0 = return text; pzem get {name}; "
                            f"quote ==G{k}; score; {mono_minus} quote ==E{k};")
            elif kind == "sectors":
                n = 2
                cmds.append(f"{start} quote ==S{k}; score; pzem begin {name} {n} /sectors * "
                            f"{n} 0 = mult=rep 1; return text; pzem get {name}; "
                            f"quote ==G{k}; score; {mono_minus} quote ==E{k};")
            elif kind == "pcoord":
                m = rng.choice(["1", "2:3", "3:3", "4"])
                kind = "pcoord " + m
                con = "consense 2 conbase 2 " if m == "4" else "noconsense "
                cmds.append(f"keep 0; hold 1000; pzem begin {name} 3 / notrees = hold 100/20; "
                            f"rseed {rng.randint(1, 999)}; xmult={con}hits 1 rep 2 pcoord {m}; "
                            f"quote ==L{k}; score; {mono_minus} quote ==E{k}; return text; "
                            f"pzem get {name}; quote ==G{k}; score; {mono_minus} "
                            f"quote ==E{k};")
            jobs.append((kind, k))
        head = "pzem pvm; " if mode == "pvm" else ""
        text = (f"log stdout; {self.pre}proc data.dat; {head}{self.settings} hold 1000; "
                + " ".join(cmds) + " zzz;")
        return text, jobs


# ---- Running ---------------------------------------------------------------------------------

# A sanitizer build's leak check at a process's end may say that a thread of the process
# (one of the MPI library's, ending as the process ends) was gone before its registers were
# read: a notice of the checking tool on the merged stream, not the program's output.
SANITIZER_NOTICE = re.compile(r"^==\d+==Unable to get registers from thread \d+\.\r?$\n?", re.M)


def without_notices(out):
    return SANITIZER_NOTICE.sub("", out.decode("latin-1"))


def run_master(zem, mode, work, text, timeout, pvm_env):
    env = dict(os.environ, UCX_LOG_LEVEL="error")
    if mode == "mpi":
        cmd = ["mpiexec", "-disable-auto-cleanup", "-n", "1", zem, "bground", text, ":",
               "-n", "3", zem, "mpi_slaveproc"]
    else:
        env.update(pvm_env)
        cmd = [zem, "bground", text]
    p = subprocess.Popen(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        return without_notices(out), False
    except subprocess.TimeoutExpired:
        # The session is a group of its own: end it whole (the launcher, master and pool).
        try:
            os.killpg(p.pid, 9)
        except ProcessLookupError:
            pass
        out, _ = p.communicate()
        return without_notices(out), True


def block(lines, start, end="==E", raw=False):
    """The lines after the marker start up to the next end marker, the task's indent off."""
    out, on = [], False
    for ln in lines:
        s = ln.strip()
        if s == start:
            on = True
            continue
        if on and (s.startswith(end) or s.startswith("Got results from") or
                   s.startswith("TEXT-BUFFER")):
            break
        if on:
            if re.match(r"^\s*(Received|Sending|Getting|Got results|P-ZEM|TEXT-BUFFER|-{5,})", ln):
                continue
            # The task's text comes indented: blanks are not compared.
            t = ln[3:] if raw and ln.startswith("   ") else ln
            t = t.rstrip() if raw else " ".join(ln.split())
            if t:
                out.append(t)
    return out


def echo_off(lines):
    """An error's echo of the command text (the line above the caret) and the caret go: the
    task's command text is not the master's."""
    out = []
    for ln in lines:
        if ln.strip() == "^":
            if out:
                out.pop()
            continue
        out.append(ln)
    return out


def consensus_trees(lines):
    """The consensus trees a search saved among its trees (xmult's consensus stabilization):
    a consensus of trees that keep a group with a floating member need not keep it."""
    return sum(1 for ln in lines if re.search(r"Consensus .* saved as tree", ln))


def x_marks(lines):
    return sum(ln.split()[1:].count("X") for ln in lines if re.match(r"^ {0,9}\d+ ", ln))


def lengths(lines):
    """The values of the "Tree lengths" tables in lines."""
    vals, on = [], False
    for ln in lines:
        if re.match(r"^(Tree lengths|Adjusted homoplasy|Fit|Score)", ln.strip()):
            on = True
            continue
        if on and re.match(r"^ {0,9}\d+ ", ln) and len(ln) - len(ln.lstrip()) < 10:
            vals += ln.split()[1:]
            continue
        if on and ln.strip() and not re.match(r"^\s+\d+(\s+\d+)*\s*$", ln):
            on = False
    return vals


def check(case, mode, out, timed_out, jobs):
    problems = []
    if timed_out:
        problems.append("the session did not end in time")
    lines = out.splitlines()
    for i, ln in enumerate(lines):
        if INTERNAL.search(ln) and SEARCH_REFUSAL not in out and not any(r in out for r in SECTORS_REFUSALS):
            before = [x.strip() for x in lines[max(0, i - 6):i] if x.strip()]
            # A builder of a coordinated search may end holding no tree (its fuser took them):
            # its reports of its trees then have none to report.
            if any("Tree(s) are required" in x for x in before) and any(
                    " 0 trees retained" in x for x in lines[max(0, i - 12):i]):
                continue
            problems.append("error: " + ln.strip() + "\n     after: " + " | ".join(before))
    refused = SEARCH_REFUSAL in out
    for kind, k in jobs:
        # A master whose own search was refused by its constraints ends there: the jobs after
        # it never ran.
        if refused and not any(ln.strip() in (f"==M{k}", f"==G{k}") for ln in lines):
            continue
        if kind in ("from-master", "notrees"):
            t, m = echo_off(block(lines, f"==T{k}")), echo_off(block(lines, f"==M{k}"))
            if not m:
                problems.append(f"job {k} ({kind}): the master printed nothing")
            elif t != m:
                diff = [f"   task: {a!r}\n   master: {b!r}" for a, b in zip(t, m) if a != b][:3]
                if len(t) != len(m):
                    diff.append(f"   {len(t)} lines from the task, {len(m)} from the master")
                problems.append(f"job {k} ({kind}): the task prints otherwise\n" + "\n".join(diff))
        elif kind in ("ptbr", "sectors"):
            if kind == "sectors" and any(r in out for r in SECTORS_REFUSALS):
                continue
            sent = lengths(block(lines, f"==S{k}", "pzem", raw=True))
            g = block(lines, f"==G{k}", raw=True)
            got = lengths(g)
            if not got:
                problems.append(f"job {k} ({kind}): no trees after the job")
                continue
            if x_marks(g):
                problems.append(f"job {k} ({kind}): {x_marks(g)} trees break the constraints")
            if sent and min(float(v) for v in got) > float(sent[0]) + 1e-6:
                problems.append(f"job {k} ({kind}): the best tree got ({min(got)}) is longer "
                                f"than the tree sent ({sent[0]})")
        else:
            if refused:
                continue
            task_lengths = []
            for ln_i, ln in enumerate(lines):
                if ln.strip() == f"==L{k}":
                    task_lengths += lengths(block(lines[ln_i:], f"==L{k}", raw=True))
            g = block(lines, f"==G{k}", raw=True)
            got = lengths(g)
            # Each task's trees, and the trees got: none breaks the constraints, but for the
            # consensus trees saved with them.
            saved = 0
            marks = 0
            for ln_i, ln in enumerate(lines):
                if ln.strip() == f"==L{k}":
                    # the task's text from its search to its reports
                    start = max(i for i in range(ln_i + 1) if "TEXT-BUFFER" in lines[i]
                                or i == 0)
                    mine = consensus_trees(lines[start:ln_i])
                    saved += mine
                    marks += max(0, x_marks(block(lines[ln_i:], f"==L{k}", raw=True)) - mine)
            marks += max(0, x_marks(g) - saved)
            if marks:
                problems.append(f"job {k} ({kind}): {marks} trees break the constraints")
            if not task_lengths and not got:
                problems.append(f"job {k} ({kind}): no trees from the tasks")
            elif set(got) != set(task_lengths):
                problems.append(f"job {k} ({kind}): the master's lengths of the trees got "
                                f"{sorted(set(got))} are not the tasks' {sorted(set(task_lengths))}")
    return problems, refused


def run_case(args, case, mode, pvm_env):
    work = tempfile.mkdtemp(prefix="xtasks")
    try:
        with open(os.path.join(work, "data.dat"), "w") as f:
            f.write(case.data)
        text, jobs = case.jobs(mode)
        out, timed_out = run_master(args.zem, mode, work, text, args.timeout, pvm_env)
        problems, refused = check(case, mode, out, timed_out, jobs)
        return case, mode, jobs, problems, refused, text, out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def start_pvm(root):
    env = {"PVM_ROOT": "/usr/lib/pvm3", "PVM_ALLOW_ROOT": "1", "HOME": root,
           "PVM_TMP": os.path.join(root, "pvm")}
    os.makedirs(env["PVM_TMP"], exist_ok=True)
    e = dict(os.environ, **env)
    subprocess.run(["pvm"], input=b"quit\n", env=e, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=20)
    return env


def halt_pvm(env):
    e = dict(os.environ, **env)
    subprocess.run(["pvm"], input=b"halt\n", env=e, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=20)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zem", default="build/zem")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--cases", type=int, default=10)
    ap.add_argument("--mode", choices=["mpi", "pvm", "both"], default="mpi")
    ap.add_argument("--jobs", type=int, default=1, help="sessions at once")
    ap.add_argument("--timeout", type=int, default=120)
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--show", type=int, help="print a case's data and commands")
    args = ap.parse_args()
    args.zem = os.path.abspath(args.zem)
    if args.show is not None:
        case = Case(args.seed, args.show)
        print(case.data)
        for mode in ("mpi", "pvm"):
            print(Case(args.seed, args.show).jobs(mode)[0])
        return 0
    modes = ["mpi", "pvm"] if args.mode == "both" else [args.mode]
    root = tempfile.mkdtemp(prefix="xtasks-pvm")
    pvm_env = start_pvm(root) if "pvm" in modes else {}
    todo = [(Case(args.seed, i), m) for i in range(args.first, args.first + args.cases)
            for m in modes]
    failed = jobs_run = refusals = 0
    counts = {}
    try:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = pool.map(lambda cm: run_case(args, cm[0], cm[1], pvm_env), todo)
            for case, mode, jobs, problems, refused, text, out in results:
                jobs_run += len(jobs)
                refusals += refused
                for kind, _ in jobs:
                    key = f"{mode} {kind}"
                    counts[key] = counts.get(key, 0) + 1
                if problems:
                    failed += 1
                    print(f"FAILED case {case.index} ({mode}; seed {args.seed}; "
                          f"{case.weighting}; {', '.join(case.kinds) or 'no constraints'})")
                    for p in problems:
                        print("  " + p)
                    if not args.quiet:
                        print("  commands: " + text)
                        print("  data:\n" + case.data)
                elif not args.quiet:
                    print(f"case {case.index} {mode}: {len(jobs)} jobs passed")
    finally:
        if pvm_env:
            halt_pvm(pvm_env)
        shutil.rmtree(root, ignore_errors=True)
    if not args.quiet:
        for key in sorted(counts):
            print(f"  {counts[key]:5d} {key}")
        print(f"{jobs_run} jobs in {len(todo)} sessions; {refusals} sessions with a search "
              f"refused by its constraints")
    print(f"{len(todo) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
