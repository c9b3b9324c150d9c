#!/usr/bin/env python3
"""The kill loop: parallel jobs whose pool members or tasks die at a random moment.

Each run starts a master with a job of three tasks (MPI under the tests' launch form, MPI
under the README's, or PVM on a daemon of the loop's own), and at a moment drawn from the
seeded generator kills one process of the job: under MPI a pool member (the process that
serves a task) or a task, under PVM a task; with SIGKILL or SIGTERM. The master's commands
get the job's results and then run a second job and a last command. A run passes when:

  - it ends within the time limit (a hang is a failure);
  - a member lost before the first job was handed out leaves the pool too few for it: the
    begin must say so and report the loss (the job is not entered, and the run's "pzem get"
    then ends it, as an error ends a background run);
  - the master ends normally (exit status 0) and the commands after "pzem get" ran (the
    second job's results came back and the last command printed its mark);
  - a job that returned fewer results than it had tasks says why: the lost member, or the
    tasks that crashed or died, are reported;
  - no process of the run is left behind.

    killloop.py --zem build/zem --backend all --seed 1 --runs 30

prints one line per failure (with the run's seed and its output kept in --keep) and a
summary: runs, kills that landed (the victim was there and was signalled), failures. The
exit status is 1 when a run failed. Use few cores: one run at a time by default.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = "zem"  # the program's process name (its file's name, at most 15 characters)
HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(SRC, "tests", "cmd", "parallel", "_cytb10.dat")

# The jobs: (name, commands of the tasks, with "begin" options). Each returns soon on this
# data; the kinds differ in what the tasks send back and in how they wait for each other.
JOBS = [
    ("trees", "= hold 600; mult=rep 1; sub 4; bbreak=tbr; return;"),
    ("text", "/ notrees = mult=rep 3; return text;"),
    ("pcoord1", "/ notrees = xmult=hits 2 rep 2 pcoord 1; return text;"),
    ("pcoord23", "/ notrees = hold 100/10; xmult=hits 1 rep 2 pcoord 2:3; return text;"),
    ("pcoord4", "/ notrees = hold 200/20; xmult=hits 2 rep 2 consen 2 pcoord 4; return text;"),
]


def proc_env(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return dict(
                kv.split(b"=", 1) for kv in f.read().split(b"\0") if b"=" in kv
            )
    except OSError:
        return None


def proc_stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            s = f.read()
        rest = s[s.rindex(")") + 2:].split()
        return rest[0], int(rest[1])  # state, parent
    except (OSError, ValueError):
        return None, None


def proc_comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def marked(mark):
    """The live processes of the program in the run (ZEMTEST=mark in their environment). Only
    the program's environments are read: a look at every process is slow on a busy machine."""
    out = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        pid = int(d)
        if proc_comm(pid) != PROGRAM:
            continue
        env = proc_env(pid)
        if env is None or env.get(b"ZEMTEST") != mark.encode():
            continue
        state, _ = proc_stat(pid)
        if state in (None, "Z", "X"):
            continue
        out.append((pid, env))
    return out


def descendants(pid):
    """The live processes below pid (read from the kernel's lists of children: far quicker
    than a look at every process of a busy machine)."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            tids = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tids:
            try:
                with open(f"/proc/{p}/task/{t}/children") as f:
                    kids = [int(k) for k in f.read().split()]
            except (OSError, ValueError):
                continue
            out.extend(kids)
            todo.extend(kids)
    return out


def victims(backend, mark, who, master_pid):
    """The processes a kill may take: MPI members or tasks (below the launcher), PVM tasks."""
    found = []
    if backend == "pvm":
        run = marked(mark)
    else:
        run = [(pid, env) for pid, env in ((pid, proc_env(pid)) for pid in descendants(master_pid))
               if env is not None and env.get(b"ZEMTEST") == mark.encode()]
    for pid, env in run:
        if pid == master_pid:
            continue
        if proc_comm(pid) != PROGRAM:
            continue
        _, parent = proc_stat(pid)
        pcomm = proc_comm(parent) if parent else ""
        if backend == "pvm":
            if pcomm.startswith("pvmd"):
                found.append(pid)
            continue
        rank = env.get(b"PMI_RANK")
        if rank is None or rank == b"0":
            continue
        task = b"ZEM_POOL_FD" in env
        # A member's guard is the launcher's child: the member is its child.
        if pcomm == "hydra_pmi_proxy" and not task:
            continue
        if (who == "task") == task:
            found.append(pid)
    return sorted(found)


def where_they_wait(mark):
    """The call stacks of the run's processes (for a hang), when gdb is there."""
    if not shutil.which("gdb"):
        return ""
    out = []
    for pid, env in marked(mark):
        if proc_comm(pid) != PROGRAM:
            continue
        try:
            r = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 25"],
                               capture_output=True, text=True, timeout=60)
            lines = [l for l in r.stdout.splitlines() if l.startswith(("#", "Thread"))]
            rank = env.get(b"PMI_RANK", b"-").decode()
            task = "task" if b"ZEM_POOL_FD" in env else "process"
            out.append(f"== {task} {pid} (rank {rank})\n" + "\n".join(lines))
        except (subprocess.TimeoutExpired, OSError):
            pass
    return "\n".join(out) + "\n"


class PvmDaemon:
    """A PVM daemon of the loop's own (its PVM_TMP and HOME in the loop's folder)."""

    def __init__(self, work, mark):
        self.env = dict(os.environ)
        self.env.update(
            PVM_ROOT="/usr/lib/pvm3", PVM_ALLOW_ROOT="1", HOME=work,
            PVM_TMP=os.path.join(work, "pvm"), ZEMTEST=mark, PVM_EXPORT="ZEMTEST")
        os.makedirs(self.env["PVM_TMP"], exist_ok=True)
        self.console("quit")

    def console(self, what):
        try:
            subprocess.run(["pvm"], input=what + "\n", env=self.env, timeout=10,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        except (subprocess.TimeoutExpired, OSError):
            pass

    def halt(self):
        self.console("halt")


def master_command(backend, zem, cmds, readme):
    if backend == "pvm":
        return [zem, "bground", cmds]
    launch = [] if readme else ["-disable-auto-cleanup"]
    return (["mpiexec"] + launch + ["-n", "1", zem, "bground", cmds, ":", "-n", "3", zem,
                                    "mpi_slaveproc"])


def run_one(args, rng, backend, work, pvm, durations):
    readme = backend == "mpi-readme"
    kind, job = rng.choice(JOBS)
    who = "member" if backend != "pvm" and rng.random() < 0.6 else "task"
    if args.who != "any" or backend == "pvm":
        who = "task" if backend == "pvm" else args.who
    sig = signal.SIGKILL if rng.random() < 0.7 else signal.SIGTERM
    # The moment: anywhere in the job as long as the runs of this kind took from the job's
    # start to the master's end (the tasks end a little before it).
    span = durations.get((backend, kind), 0.8)
    moment = rng.uniform(0.0, 0.9 * span)
    seed = rng.randrange(1, 1000)
    mark = f"kl{os.getpid()}-{rng.randrange(10**9)}"
    pv = "pzem pvm; " if backend == "pvm" else ""
    cmds = (f"log stdout; proc _cytb10.dat; {pv}rseed {seed}; pzem begin j1 3 {job} pzem get j1; "
            "quote AFTER-GET; pzem begin j2 1 = return; pzem get j2; quote AFTER-SECOND; zzz;")
    env = dict(pvm.env if pvm else os.environ)
    env["ZEMTEST"] = mark
    env["UCX_LOG_LEVEL"] = "error"
    out_path = os.path.join(work, "out.txt")
    began = time.monotonic()
    with open(out_path, "wb") as out:
        p = subprocess.Popen(master_command(backend, args.zem, cmds, readme), cwd=work, env=env,
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True)
        landed = None
        # The moment counts from the job's start: under MPI once every member has started its
        # task ahead (every process of the run is past MPI's start), under PVM once a task of
        # the job runs. (A process of an MPI run that dies while the run starts leaves the
        # others in MPI's start for ever: that is the launcher's part, not the job's.)
        t0 = None
        kind_pvm = backend == "pvm"
        while p.poll() is None and time.monotonic() - began < args.timeout / 2:
            vs = victims("pvm" if kind_pvm else "mpi", mark, "task", p.pid)
            if len(vs) >= (1 if kind_pvm else 3):
                t0 = time.monotonic()
                break
            time.sleep(0.01)
        while t0 is not None and time.monotonic() - t0 < moment and p.poll() is None:
            time.sleep(0.01)
        if t0 is not None and p.poll() is None:
            vs = victims("pvm" if kind_pvm else "mpi", mark, who, p.pid)
            if vs:
                v = rng.choice(vs)
                try:
                    os.kill(v, sig)
                    landed = (v, time.monotonic() - t0)
                except OSError:
                    pass
        start = t0 if t0 is not None else began
        hang = False
        try:
            rc = p.wait(timeout=max(1.0, args.timeout - (time.monotonic() - began)))
        except subprocess.TimeoutExpired:
            hang = True
            rc = None
            stacks = where_they_wait(mark) if args.keep else ""
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except OSError:
                pass
            p.wait()
    took = time.monotonic() - began
    if landed is None and not hang:
        rest = time.monotonic() - start
        durations[(backend, kind)] = 0.7 * durations.get((backend, kind), rest) + 0.3 * rest
    text = open(out_path, "rb").read().decode("latin-1")
    if hang and args.keep:
        text += "\n--- where the run's processes wait:\n" + stacks
    # Left behind: the run's processes a few seconds after the master ended.
    left = []
    for _ in range(40):
        left = [pid for pid, _ in marked(mark) if proc_comm(pid) == PROGRAM]
        if not left:
            break
        time.sleep(0.25)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    problems = []
    if hang:
        problems.append(f"no end within {args.timeout:.0f} s")
    elif rc != 0 and (backend == "pvm" or landed is None):
        # (mpiexec's status is the worst of its processes': a member killed gives its own.)
        problems.append(f"exit status {rc}")
    # (The launcher's own report of the killed process, under the README's form, is not one:
    # the master's death shows in the marks missing.)
    for word in ("Fatal error", "Abort(", "Segmentation", "Internal error"):
        if word in text:
            problems.append(f"\"{word}\" in the output")
    # A member lost before the pool could hand the first job out leaves too few for it: the
    # begin says so and the job is not entered, so "pzem get" has no job, and that error ends
    # the background run. That is the end such a loss has (the loss itself must be reported).
    short = ("It couldn't spawn all of the required processes" in text
             and "lost member" in text and "Got results from j1" not in text)
    if not hang and not short:
        # (The marks on lines of their own: an error's echo of the commands holds them too.)
        if not re.search(r"^\r*AFTER-GET", text, re.M):
            problems.append("the commands after \"pzem get\" did not run")
        elif not re.search(r"^\r*AFTER-SECOND", text, re.M):
            problems.append("the second job or the last command did not run")
    for line in text.splitlines():
        if line.startswith("Got results from j1 ("):
            got = int(line.split("(")[1].split()[0])
            if got < 3 and not ("lost member" in text or "crashed or died" in text
                                or "timed out" in text or "dead or unreachable" in text):
                problems.append(f"{got} of 3 results, and no loss reported")
    if left:
        problems.append(f"{len(left)} processes left behind")
    return dict(kind=kind, who=who, sig=sig.name, moment=moment, landed=landed,
                problems=problems, text=text, took=took, seed=seed)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zem", required=True)
    ap.add_argument("--backend", default="all", choices=["mpi", "mpi-readme", "pvm", "all"])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--runs", type=int, default=10, help="runs of each back end")
    ap.add_argument("--timeout", type=float, default=150.0)
    ap.add_argument("--who", default="any", choices=["any", "member", "task"],
                    help="under MPI: kill pool members, tasks, or either (PVM: tasks)")
    ap.add_argument("--keep", help="a folder for the output of failed runs")
    ap.add_argument("--quiet", action="store_true", help="the summary only (no run lines)")
    args = ap.parse_args()
    args.zem = os.path.abspath(args.zem)
    global PROGRAM
    PROGRAM = os.path.basename(args.zem)[:15]
    backends = ["mpi", "mpi-readme", "pvm"] if args.backend == "all" else [args.backend]
    if any(b.startswith("mpi") for b in backends) and not shutil.which("mpiexec"):
        print("killloop: no mpiexec")
        return 77
    if "pvm" in backends and not shutil.which("pvm"):
        print("killloop: no pvm")
        return 77
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="killloop-")
    shutil.copy(DATA, os.path.join(work, "_cytb10.dat"))
    totals = {}
    failures = 0
    durations = {}
    try:
        for backend in backends:
            pvm = PvmDaemon(work, f"kl{os.getpid()}-pvm") if backend == "pvm" else None
            n = landed = bad = 0
            try:
                for i in range(args.runs):
                    r = run_one(args, rng, backend, work, pvm, durations)
                    n += 1
                    landed += r["landed"] is not None
                    what = (f"{backend} run {i}: {r['kind']}, {r['who']} {r['sig']} at "
                            f"{r['moment']:.2f} s ({'landed' if r['landed'] else 'missed'}), "
                            f"{r['took']:.1f} s")
                    if r["problems"]:
                        bad += 1
                        print("FAIL " + what + ": " + "; ".join(r["problems"]), flush=True)
                        if args.keep:
                            os.makedirs(args.keep, exist_ok=True)
                            with open(os.path.join(args.keep, f"{backend}-{args.seed}-{i}.txt"),
                                      "w") as f:
                                f.write(what + "\n" + r["text"])
                    elif not args.quiet:
                        print("ok   " + what, flush=True)
            finally:
                if pvm:
                    pvm.halt()
            totals[backend] = (n, landed, bad)
            failures += bad
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for b, (n, landed, bad) in totals.items():
        print(f"{b}: {n} runs, {landed} kills landed, {bad} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
