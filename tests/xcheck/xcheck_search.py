#!/usr/bin/env python3
"""Random cross-check of the searches: every search keeps the score it reports.

A seeded generator makes small data sets (non-additive, additive, symmetric and asymmetric
step-matrix characters with and without ancestral states, continuous characters, landmark
configurations, complexes of linked characters; polymorphic, missing and inapplicable cells;
weighted and inactive characters; inactive taxa; group and tree constraints), crosses each with a
weighting scheme (equal, implied, extended implied with sets or individual concavities,
auto-weighting, user weighting functions) and a search driver with the options that change its
path (Wagner variants, SPR/TBR with move limits, every sector kind with and without "noglobal",
"noxbuffer", "safesank", "equals", drift and fusing inside sectors, "xmult" with its phases,
"ratchet", "drift", "tfuse", hybridization, "rebuild", "ienum"), runs ZEM on it and holds:

  hang                the run ends within the time bound (ten times longer under auto-weighting
                      and with landmark configurations)
  state-tree score    symmetric step matrices under equal weights: the stored trees score the
                      same with the state trees among them scored as plain step matrices
  crash               ZEM does not die of a signal or a sanitizer report
  internal error      no "Internal error" message
  score mismatch      the best score the driver reports equals the full rescore ("score") of the
                      best stored tree, and (drivers that keep only their best trees) of every one
  no best reported    a driver that holds trees names their best score
  constraint broken   every stored tree keeps the constraints (checked here from the saved trees)
  constraint refusal  a satisfiable constraint set (all its groups are taken from one tree) never
                      makes a build give up
  report changes score  a report command between two rescores of the stored trees changes
                      nothing
  exact above heuristic  "ienum" never finds worse than a heuristic search of the same data

A failing case is shrunk (taxa, characters, constraints and settings dropped while it still fails
in the same class) and printed as a reproducer: a data file and a command line.

Usage: xcheck_search.py --zem PATH [--seed N] [--cases N] [--jobs N] [--timeout S]
                        [--kinds K,K,...] [--exclude K,K,...] [--out DIR] [--no-shrink]
Exit status: 0 when no case failed, 1 otherwise (2 on a usage error).
"""
import argparse
import json
import math
import os
import random
import re
import resource
import signal
import shutil
import subprocess
import sys
import tempfile
import time
from multiprocessing import Pool

# ---------------------------------------------------------------------------------------------
# Kinds: every choice the generator makes is tagged; --kinds limits the choices to the tags
# given in each dimension, --exclude removes tags.

DATA_KINDS = ["nonadd", "add", "sym", "asym", "anc", "cont", "landmark", "links", "poly",
              "missing", "weighted", "inactchar", "inacttax", "posgroup", "neggroup", "tree",
              "floattree", "floaters"]
WEIGHT_KINDS = ["equal", "iw", "xiw", "xiwind", "auto", "user"]
SEARCH_KINDS = ["wagner", "wagvar", "spr", "tbr", "limit", "preproc", "rss", "xss", "css", "dss",
                "xmult", "ratchet", "drift", "tfuse", "hybrid", "rebuild", "ienum", "report"]
SECTOR_OPTS = ["noglobal", "noxbuffer", "safesank", "equals", "secdrift", "secfuse", "fullbuffer"]
ALL_KINDS = DATA_KINDS + WEIGHT_KINDS + SEARCH_KINDS + SECTOR_OPTS

FAIL_CLASSES = ["hang", "crash", "internal error", "score mismatch", "no best reported",
                "constraint broken", "constraint refusal", "report changes score",
                "exact above heuristic", "trees lost"]


class Kinds:
    def __init__(self, only=None, exclude=None, focus=False):
        self.allowed = set(ALL_KINDS)
        self.asked = set(only or []) if focus else set()
        if only:
            given = set(only)
            for dim in (DATA_KINDS, WEIGHT_KINDS, SEARCH_KINDS, SECTOR_OPTS):
                # a dimension not named at all stays open
                if given & set(dim):
                    self.allowed -= set(dim) - given
        if exclude:
            self.allowed -= set(exclude)

    def ok(self, tag):
        return tag in self.allowed

    def pick(self, rng, tags, weights=None):
        cand = [(t, w) for t, w in zip(tags, weights or [1] * len(tags)) if self.ok(t)]
        if not cand:
            return None
        total = sum(w for _, w in cand)
        x = rng.random() * total
        for t, w in cand:
            x -= w
            if x < 0:
                return t
        return cand[-1][0]

    def maybe(self, rng, tag, p):
        # a kind asked for by name comes up in most cases
        if tag in self.asked:
            p = max(p, 0.7)
        return self.ok(tag) and rng.random() < p


# ---------------------------------------------------------------------------------------------
# The case: a plain structure (JSON-able) from which the data file and the commands are made,
# so that shrinking can drop taxa and characters and make them again.

def random_tree(rng, names):
    """A random rooted binary tree over names, as nested lists; names[0] sits at the root."""
    rest = names[1:]
    rng.shuffle(rest)
    nodes = [n for n in rest]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append([a, b])
    return [names[0], nodes[0]] if nodes else [names[0]]


def clades(tree):
    """The leaf sets (frozensets) of every internal node of a nested-list tree, root included."""
    out = []

    def walk(t):
        if isinstance(t, list):
            s = frozenset()
            for c in t:
                s |= walk(c)
            out.append(s)
            return s
        return frozenset([t])
    walk(tree)
    return out


def restrict(tree, keep):
    """The tree restricted to the names in keep (nodes of one child collapsed)."""
    if not isinstance(tree, list):
        return tree if tree in keep else None
    kids = [k for k in (restrict(c, keep) for c in tree) if k is not None]
    if not kids:
        return None
    if len(kids) == 1:
        return kids[0]
    return kids


def tree_leaves(tree):
    if isinstance(tree, list):
        out = []
        for c in tree:
            out += tree_leaves(c)
        return out
    return [tree]


def evolve(rng, tree, nstates, rate, root=None):
    """A character evolved down the tree: dict name -> state."""
    out = {}

    def walk(t, s):
        if rng.random() < rate:
            s = rng.randrange(nstates)
        if isinstance(t, list):
            for c in t:
                walk(c, s)
        else:
            out[t] = s
    walk(tree, rng.randrange(nstates) if root is None else root)
    return out


def gen_costs(rng, nst, symmetric, unit=False):
    """A step matrix over states 0..nst-1 as a dict "i j" -> cost. A third of the symmetric
    ones are character-state trees (costs the lengths of paths in a tree of unit branches over
    the states), which the program codes as binary fields: their inner states need not be
    held by any terminal."""
    c = {}
    if symmetric and not unit and nst >= 3 and rng.random() < 0.35:
        label = list(range(nst))
        rng.shuffle(label)
        near = {i: [] for i in range(nst)}
        for i in range(1, nst):
            p = rng.randrange(i)
            near[label[i]].append(label[p])
            near[label[p]].append(label[i])
        for i in range(nst):
            far = {i: 0}
            queue = [i]
            for x in queue:
                for y in near[x]:
                    if y not in far:
                        far[y] = far[x] + 1
                        queue.append(y)
            for j in range(nst):
                if j != i:
                    c["%d %d" % (i, j)] = far[j]
        return c
    for i in range(nst):
        for j in range(nst):
            if i == j:
                continue
            if symmetric and j < i:
                c["%d %d" % (i, j)] = c["%d %d" % (j, i)]
            else:
                c["%d %d" % (i, j)] = 1 if unit else rng.choice([1, 1, 2, 3, 4])
    return c


def generate(seed, index, kinds, max_taxa, max_chars):
    rng = random.Random(seed * 1000003 + index * 7919 + 17)
    case = {"seed": seed, "index": index, "tags": []}
    tags = case["tags"]

    def tag(t):
        if t not in tags:
            tags.append(t)

    # the driver first: exclusive sectors need 10 taxa a chunk, 2 chunks at least
    driver = kinds.pick(rng, SEARCH_KINDS, [2, 2, 2, 3, 1, 1, 4, 2, 1, 2, 3, 2, 2, 1, 1, 1, 1, 1]) or "tbr"
    ntax = rng.randint(5, max(5, max_taxa))
    if driver == "xss":
        ntax = max(ntax, 24)
    # names keep the number they were made with, so that a shrunk reproducer still reads as
    # the original case
    names = ["t%02d" % i for i in range(ntax)]
    truth = random_tree(rng, names)
    case["taxa"] = names
    case["truth"] = truth

    weighting = kinds.pick(rng, WEIGHT_KINDS, [4, 3, 3, 1, 2, 1]) or "equal"
    case["weighting"] = weighting
    tag(weighting)

    # characters
    chars = []
    nchar = rng.randint(2, max(2, max_chars))
    kinds_here = [k for k in ("nonadd", "add", "sym", "asym", "cont") if kinds.ok(k)]
    if weighting == "user":
        # user weighting functions take no step matrices, continuous or landmark characters
        kinds_here = [k for k in kinds_here if k in ("nonadd", "add")]
    elif weighting == "auto":
        kinds_here = [k for k in kinds_here if k != "cont"]
    if not kinds_here:
        kinds_here = ["nonadd"]
    # most cases mix only a few kinds
    mix = rng.sample(kinds_here, rng.randint(1, min(3, len(kinds_here))))
    rate = rng.choice([0.05, 0.15, 0.3, 0.5])
    p_missing = rng.choice([0, 0, 0.05, 0.15]) if kinds.ok("missing") else 0
    p_poly = rng.choice([0, 0, 0.05, 0.1]) if kinds.ok("poly") else 0
    for _ in range(nchar):
        kind = rng.choice(mix)
        ch = {"kind": kind}
        if kind == "cont":
            vals = evolve(rng, truth, 10000, rate)
            cells = {}
            for n in names:
                v = vals[n] / 1000.0
                r = rng.random()
                if r < p_missing:
                    cells[n] = "?"
                elif r < p_missing + p_poly + 0.05:
                    w = rng.random() * 2
                    cells[n] = "%.3f-%.3f" % (v, v + w)
                else:
                    cells[n] = "%.3f" % v
            ch["cells"] = cells
        else:
            nst = rng.randint(2, 5)
            vals = evolve(rng, truth, nst, rate)
            cells = {}
            for n in names:
                r = rng.random()
                if r < p_missing:
                    cells[n] = "?"
                elif r < p_missing + p_poly:
                    other = rng.randrange(nst)
                    cells[n] = "[%s]" % "".join(str(s) for s in sorted({vals[n], other})) \
                        if other != vals[n] else str(vals[n])
                else:
                    cells[n] = str(vals[n])
            ch["cells"] = cells
            if kind in ("sym", "asym"):
                # the matrix may hold states that no taxon shows
                mst = nst + (1 if rng.random() < 0.2 else 0)
                ch["nst"] = mst
                ch["costs"] = gen_costs(rng, mst, kind == "sym",
                                        unit=kind == "sym" and rng.random() < 0.2)
                if kinds.maybe(rng, "anc", 0.3):
                    ch["anc"] = True
                    tag("anc")
            if kinds.maybe(rng, "weighted", 0.1) and weighting == "equal":
                ch["weight"] = rng.randint(2, 4)
                tag("weighted")
        if kinds.maybe(rng, "inactchar", 0.03):
            ch["inactive"] = True
            tag("inactchar")
        if p_missing and any(v == "?" for v in ch["cells"].values()):
            tag("missing")
        if any(v.startswith("[") or (kind == "cont" and "-" in v) for v in ch["cells"].values()):
            tag("poly")
        tag(kind)
        chars.append(ch)
    # continuous characters first: the blocks are written in that order
    chars.sort(key=lambda c: 0 if c["kind"] == "cont" else 1)
    # landmark configurations (a block of their own, after the continuous one)
    if kinds.maybe(rng, "landmark", 0.08) and weighting not in ("auto", "user"):
        nl = rng.randint(3, 5)
        base = [(rng.randint(-50, 200), rng.randint(-50, 200)) for _ in range(nl)]
        cells = {}
        for n in names:
            if False:
                pass
            else:
                cells[n] = " ".join("%d,%d" % (x + rng.randint(-15, 15), y + rng.randint(-15, 15))
                                    for x, y in base)
        ch = {"kind": "landmark", "cells": cells}
        pos = sum(1 for c in chars if c["kind"] == "cont")
        chars.insert(pos, ch)
        tag("landmark")
    case["chars"] = chars
    # complexes of linked characters: a controlling character and dependents that are
    # inapplicable ("-") where it is absent
    if (kinds.maybe(rng, "links", 0.08) and weighting in ("equal", "iw", "xiwind")
            and not any(c["kind"] in ("cont", "landmark") for c in chars)):
        ctrl = {"kind": "nonadd", "cells": evolve_cells(rng, truth, names, 2, rate)}
        deps = []
        for _ in range(rng.randint(1, 2)):
            v = evolve(rng, truth, rng.randint(2, 3), rate)
            deps.append({"kind": "nonadd", "dep": True,
                         "cells": {n: (str(v[n]) if ctrl["cells"][n] == "1" else "-")
                                   for n in names}})
        chars.extend([ctrl] + deps)
        ctrl["link"] = len(deps)
        tag("links")

    # weighting sets
    if weighting in ("xiw", "xiwind"):
        # the members of a complex go to one set together
        cx = [i for i, c in enumerate(chars) if c.get("link") or c.get("dep")]
        idx = [i for i in range(len(chars)) if i not in cx]
        rng.shuffle(idx)
        nsets = rng.randint(1, max(1, min(3, len(idx))))
        sets = []
        for k in range(nsets):
            part = idx[k::nsets]
            if k == 0:
                part = part + cx
            if len(part) >= 1:
                sets.append(sorted(part))
        case["xsets"] = sets
    if weighting in ("iw", "xiw", "xiwind", "user"):
        case["k"] = rng.choice([1, 3, 3, 5, 10, 2.5])
    if weighting == "auto":
        case["k"] = rng.choice([3, 5, 10])
    if weighting == "user":
        case["userfn"] = [rng.choice([1, 2, 3, 4]) for _ in range(rng.randint(1, 5))]

    # inactive taxa (never the first: it roots the trees)
    inactive = []
    if kinds.maybe(rng, "inacttax", 0.2) and ntax >= 7:
        inactive = rng.sample(names[1:], rng.randint(1, max(1, (ntax - 5) // 2)))
        tag("inacttax")
    case["inactive"] = inactive

    # constraints, all taken from one tree over the active taxa, so that a tree keeps them all
    active = [n for n in names if n not in inactive]
    ref = restrict(truth, set(active)) if rng.random() < 0.5 else random_tree(rng, active)
    case["ref"] = ref
    cons = {"pos": [], "neg": [], "tree": None, "treefloat": False}
    groups = [sorted(c) for c in clades(ref) if 2 <= len(c) < len(active) - 1 and names[0] not in c]
    if groups and kinds.maybe(rng, "posgroup", 0.15):
        for g in rng.sample(groups, min(len(groups), rng.randint(1, 2))):
            fl = []
            if kinds.maybe(rng, "floaters", 0.3):
                others = [n for n in active if n not in g and n != names[0]]
                if others:
                    fl = rng.sample(others, 1)
                    tag("floaters")
            cons["pos"].append({"in": g, "float": fl})
        tag("posgroup")
    if kinds.maybe(rng, "neggroup", 0.1) and len(active) >= 5:
        cl = set(clades(ref))
        for _ in range(20):
            g = rng.sample(active[1:], rng.randint(2, max(2, len(active) // 2)))
            if frozenset(g) not in cl:
                cons["neg"].append({"in": sorted(g), "float": []})
                tag("neggroup")
                break
    tk = kinds.pick(rng, ["tree", "floattree"]) if rng.random() < 0.15 else None
    if tk and len(active) >= 5:
        if tk == "floattree":
            # the outgroup stays out of the tree: it roots every tree
            sub = rng.sample(active[1:], rng.randint(3, len(active) - 1))
            cons["tree"] = [names[0]] + collapse(rng, [restrict(ref, set(sub))])
            cons["treefloat"] = True
        else:
            cons["tree"] = [names[0]] + collapse(rng, [restrict(ref, set(active[1:]))])
        tag(tk)
    case["cons"] = cons

    case["search"] = gen_search(rng, kinds, case, driver)
    if case["search"]["driver"] == "ienum":
        act = [n for n in names if n not in inactive]
        if len(act) > 9:
            case["inactive"] = inactive = inactive + act[9:]
            tag("inacttax")
    for t in case["search"]["tags"]:
        tag(t)
    return case


def evolve_cells(rng, truth, names, nst, rate):
    v = evolve(rng, truth, nst, rate)
    return {n: str(v[n]) for n in names}


def collapse(rng, tree):
    """Some inner nodes of a tree collapsed into their parents."""
    if not isinstance(tree, list):
        return tree
    kids = []
    for c in tree:
        c2 = collapse(rng, c)
        if isinstance(c2, list) and rng.random() < 0.35:
            kids.extend(c2)
        else:
            kids.append(c2)
    return kids


def gen_search(rng, kinds, case, drv):
    """The search: a driver and its options, as a structure rendered later."""
    s = {"tags": [], "rseed": rng.randint(1, 200)}
    s["driver"] = drv
    s["tags"].append(drv)
    opts = []
    if drv in ("rss", "xss", "css", "dss"):
        if drv == "rss":
            mn = rng.choice([5, 5, 6, 8])
            opts.append("minsize %d maxsize %d" % (mn, mn + rng.choice([0, 3, 7, 20])))
            if rng.random() < 0.5:
                opts.append("starts %d" % rng.randint(1, 3))
        if drv == "xss":
            # chunks of 10 nodes at least
            a = rng.randint(2, max(2, min(4, len(case["taxa"]) // 12)))
            opts.append("xss%d-%d+%d-%d" % (a, a + rng.randint(0, 2), rng.randint(1, 3),
                                             rng.randint(1, 2)))
        for o in ["noglobal", "safesank", "equals"]:
            if kinds.maybe(rng, o, 0.3):
                opts.append(o)
                s["tags"].append(o)
        if kinds.maybe(rng, "secdrift", 0.3):
            opts.append("godrift %d drift %d" % (rng.choice([5, 6, 8]), rng.randint(1, 4)))
            s["tags"].append("secdrift")
        if kinds.maybe(rng, "secfuse", 0.2):
            opts.append("fuse %d" % rng.randint(1, 3))
            s["tags"].append("secfuse")
        if kinds.maybe(rng, "noxbuffer", 0.25):
            s["noxbuffer"] = True
            s["tags"].append("noxbuffer")
        if drv == "dss":
            s["dss"] = [rng.random(), rng.randint(1, 4)]
        if drv == "css" and not case["cons"]["tree"]:
            # constrained sectors need a tree constraint: a loose one from the reference tree
            act = [n for n in case["taxa"] if n not in case["inactive"]]
            case["cons"]["tree"] = [act[0]] + collapse(rng, [restrict(case["ref"], set(act[1:]))])
            case["cons"]["treefloat"] = False
        s["hold"] = rng.choice([1, 1, 2, 3])
    elif drv == "xmult":
        opts.append("rep %d hits %d" % (rng.randint(1, 3), rng.randint(1, 2)))
        if kinds.maybe(rng, "fullbuffer", 0.1):
            # a tree buffer that is full when the search starts
            s["buffer"] = rng.randint(1, 3)
            s["tags"].append("fullbuffer")
        if rng.random() < 0.5:
            opts.append(rng.choice(["ratchet 2", "ratchet 0", "drift 2", "drift 0"]))
        if rng.random() < 0.4:
            opts.append(rng.choice(["norss", "nocss", "noxss", "css rss", "xss", "xmix"]))
        if rng.random() < 0.3:
            opts.append(rng.choice(["fuse 2", "hold 2", "retouch 1", "autoconst 1", "level 2",
                                    "nohyb", "hybrid", "rebuild 2"]))
    elif drv == "ratchet":
        opts.append("iter %d" % rng.randint(1, 5))
        if rng.random() < 0.3:
            opts.append(rng.choice(["fusefreq 3", "autoconst 1", "numsubs 10"]))
    elif drv == "drift":
        opts.append("iter %d" % rng.randint(1, 5))
        if rng.random() < 0.3:
            opts.append(rng.choice(["fusefreq 3", "flat 1", "autoconst 1"]))
    elif drv == "tfuse":
        opts.append("nohybridize rounds %d" % rng.randint(1, 3))
        if rng.random() < 0.3:
            opts.append("xroot 2 equals")
    elif drv == "hybrid":
        opts.append("hybridize %d*1 swap" % rng.randint(2, 5))
    elif drv == "rebuild":
        opts.append("cycles %d nohyb" % rng.randint(1, 4))
    elif drv in ("spr", "tbr", "limit", "preproc"):
        if drv == "limit":
            opts.append("%s limit %d" % (rng.choice(["tbr", "spr"]), rng.randint(1, 6)))
        elif drv == "preproc":
            opts.append("tbr nomulpars preproc")
        else:
            opts.append(drv)
        s["hold"] = rng.choice([1, 1, 2, 4])
    elif drv == "wagvar":
        opts.append(rng.choice(["sas %d" % rng.randint(1, 4), "ias %d" % rng.randint(1, 4),
                                "cas %d" % rng.randint(1, 3), "wcluster %d" % rng.randint(4, 6),
                                "ras"]))
        s["randfirst"] = rng.random() < 0.3
        s["reps"] = rng.randint(1, 3)
    elif drv in ("wagner", "report"):
        s["reps"] = rng.randint(1, 3)
        s["swap"] = rng.choice(["wagner", "spr", "tbr"])
    if drv == "report":
        s["report"] = rng.choice(["info", "minmax", "xread-", "xread*", "cscores", "scores",
                                  "length", "xread!"])
    s["opts"] = opts
    return s


# ---------------------------------------------------------------------------------------------
# Rendering: the data file and the commands of a case (after shrinking, from what is left).

def fmt_num(x):
    return ("%g" % x)


def render(case):
    names = case["taxa"]
    chars = case["chars"]
    conts = [c for c in chars if c["kind"] == "cont"]
    lms = [c for c in chars if c["kind"] == "landmark"]
    discs = [c for c in chars if c["kind"] not in ("cont", "landmark")]
    order = conts + lms + discs        # numbering of the characters
    lines = []
    need32 = any(c["kind"] in ("sym", "asym", "cont", "landmark") for c in chars)
    if need32 or case.get("nstates32", True):
        lines.append("nstates 32;")
    lines.append("xread")
    if conts or lms:
        lines.append("'xcheck %d/%d'" % (case["seed"], case["index"]))
    lines.append("%d %d" % (len(order), len(names)))
    if conts or lms:
        if conts:
            lines.append("&[cont]")
            for n in names:
                lines.append("%s %s" % (n, " ".join(c["cells"][n] for c in conts)))
        for c in lms:
            lines.append("&[landmark 2D]")
            for n in names:
                lines.append("%s %s" % (n, c["cells"][n]))
        if discs:
            lines.append("&[num]")
            for n in names:
                lines.append("%s %s" % (n, "".join(c["cells"][n] for c in discs)))
    else:
        row = []
        for n in names:
            row.append("%s %s" % (n, "".join(c["cells"][n] for c in discs)))
        for i in range(0, len(row), 5):
            lines.append(" ".join(row[i:i + 5]))
    lines.append(";")
    for i, c in enumerate(order):
        if c["kind"] == "add":
            lines.append("ccode + %d;" % i)
        elif c["kind"] in ("sym", "asym"):
            sep = "/" if c["kind"] == "sym" else ">"
            items = []
            for key, v in sorted(c["costs"].items(), key=lambda kv: tuple(map(int, kv[0].split()))):
                a, b = map(int, key.split())
                if c["kind"] == "sym" and b < a:
                    continue
                items.append("%d%s%d %d" % (a, sep, b, v))
            lines.append("costs %d = %s;" % (i, " ".join(items)))
            lines.append("ccode ( %d;" % i)
            if c.get("anc"):
                lines.append("ancstates %d;" % i)
        if c.get("weight"):
            lines.append("ccode /%d %d;" % (c["weight"], i))
        if c.get("inactive"):
            lines.append("ccode ] %d;" % i)
    lines.append("proc/;")
    data = "\n".join(lines) + "\n"

    idx = {id(c): i for i, c in enumerate(order)}
    tnum = {n: i for i, n in enumerate(names)}
    pre, post = [], []
    w = case["weighting"]
    links = [c for c in order if c.get("link")]
    if links:
        pre.append("xlinks=3;")
    if w in ("xiw", "xiwind"):
        pre.append("vodu=;")
    elif w in ("iw", "user"):
        pre.append("vodu=%s;" % fmt_num(case["k"]))
    for c in links:
        i = idx[id(c)]
        deps = order[i + 1:i + 1 + c["link"]]
        if deps and all(d.get("dep") for d in deps):
            post.append("xlinks %d:0 %s;" % (i, " ".join("< %d - >" % idx[id(d)] for d in deps)))
    if w in ("xiw", "xiwind"):
        post.append("xvodu =;")
        if w == "xiwind":
            post.append("xvodu (;")
        for st in case.get("xsets", []):
            live = [idx[id(chars[j])] for j in st if j < len(chars)]
            if live:
                post.append("xvodu [ %s;" % " ".join(str(x) for x in sorted(live)))
        post.append("vodu %s;" % fmt_num(case["k"]))
    if w == "user":
        post.append("vodu [ %s;" % " ".join(str(x) for x in case["userfn"]))
    if w == "auto":
        post.append("vodu + %s;" % fmt_num(case["k"]))
    if lms:
        post.append("lmark threads 0;")
    inact = [tnum[n] for n in case["inactive"] if n in tnum]
    if inact:
        post.append("taxcode - %s;" % " ".join(str(x) for x in sorted(inact)))
    cons = case["cons"]
    parts = []
    for g in cons["pos"]:
        parts.append("+" + group_text(g, tnum))
    for g in cons["neg"]:
        parts.append("-" + group_text(g, tnum))
    parts = [p for p in parts if p]
    if cons["tree"] is not None:
        ct = cons["tree"]
        if not cons["treefloat"]:
            # the taxa left out of the tree would form one more group with the outgroup in it
            inside = set(tree_leaves(ct))
            ct = ct + [n for n in names if n not in inside]
        t = tree_text(ct, tnum)
        if t:
            parts.append(("== " if cons["treefloat"] else "= ") + t)
    if parts:
        post.append("force %s;" % " ".join(parts))
        post.append("constrain=;")

    s = case["search"]
    drv = s["driver"]
    cmds = []
    start = "keep 0; rseed %d; mult=rep 1 hold %d wagner;" % (s["rseed"], s.get("hold", 1))
    opts = " ".join(s["opts"])
    body = []
    if drv in ("rss", "xss", "css", "dss"):
        if s.get("noxbuffer"):
            cmds.append("sectsch: noxbuffer;")
        cmds.append(start)
        kind = drv
        if drv == "dss":
            ni = len(names) - len(inact)
            centre = ni + int(s["dss"][0] * max(1, ni - 2))
            kind = "dss %d %d tree 0" % (min(centre, 2 * ni - 2), s["dss"][1])
        if drv == "xss":
            kind = ""
        body.append("sectsch=%s %s;" % (kind, opts))
    elif drv == "xmult":
        if s.get("buffer"):
            # the buffer full of Wagner trees before the search starts
            cmds.append("keep 0; rseed %d; mult=rep %d hold 1 wagner;" % (s["rseed"], s["buffer"]))
        else:
            cmds.append("keep 0; rseed %d;" % s["rseed"])
        body.append("xmult=%s;" % opts)
    elif drv in ("ratchet", "drift", "rebuild"):
        cmds.append(start)
        body.append("%s=%s;" % (drv, opts))
    elif drv in ("tfuse", "hybrid"):
        cmds.append("keep 0; rseed %d; mult=rep %d hold 3 wagner keepall;" % (s["rseed"], 4))
        body.append("tfuse=%s;" % opts)
    elif drv in ("spr", "tbr", "limit", "preproc"):
        cmds.append(start)
        body.append("bbreak=%s;" % opts)
    elif drv == "wagvar":
        if s.get("randfirst"):
            cmds.append("rseed [;")
        cmds.append("keep 0; rseed %d;" % s["rseed"])
        body.append("mult=rep %d wagner %s;" % (s["reps"], opts))
    elif drv in ("wagner", "report"):
        cmds.append("keep 0; rseed %d;" % s["rseed"])
        body.append("mult=rep %d hold 3 %s;" % (s["reps"], s["swap"]))
    elif drv == "ienum":
        cmds.append("keep 0; rseed %d; mult=rep 5 hold 10 tbr;" % s["rseed"])
        body.append("keep 0; ienum;")
    return data, pre, post, cmds, body


def group_text(g, tnum):
    ins = [tnum[n] for n in g["in"] if n in tnum]
    fl = [tnum[n] for n in g["float"] if n in tnum]
    if len(ins) < 2:
        return ""
    t = "[" + " ".join(str(x) for x in sorted(ins))
    if fl:
        t += " (" + " ".join(str(x) for x in sorted(fl)) + ")"
    return t + "]"


def tree_text(tree, tnum):
    def walk(t):
        if isinstance(t, list):
            kids = [k for k in (walk(c) for c in t) if k]
            if not kids:
                return ""
            if len(kids) == 1:
                return kids[0]
            return "(" + " ".join(kids) + ")"
        return str(tnum[t]) if t in tnum else ""
    t = walk(tree)
    return t if t.startswith("(") else ""


CHECK = ("macro=; macfloat 5; var: x n; set n ntrees; if ('n' >= 0) "
         "loop 0 'n' set x score[#1]; quote %s 'x'; stop; %s end;")


def plain_step_matrix_check(case):
    """Symmetric step matrices under equal weights: the stored trees are scored again with the
    recognition of state trees switched off ("cstree -"), every character a plain step matrix;
    the scores must not change (under implied weights a state tree is weighted by its fields,
    as an additive character, so the two differ there by design)."""
    return "sym" in case["tags"] and case["weighting"] == "equal"


def command_line(case, with_checks=True):
    data, pre, post, cmds, body = render(case)
    s = case["search"]
    parts = ["log stdout;"] + pre + ["proc case.dat;"] + post + ["hold %d;" % s.get("buffer", 40)] + cmds
    if with_checks:
        parts.append("quote ==start;")
    parts += body
    if with_checks:
        parts.append("quote ==end;")
        parts.append(CHECK % ("tree", "tsave *case.tre; save; tsave/;"))
        if s["driver"] == "report":
            parts.append(s["report"] + ";")
            parts.append(CHECK % ("again", ""))
        if plain_step_matrix_check(case):
            parts.append("cstree -;")
            parts.append(CHECK % ("plain", ""))
    else:
        parts.append("scores;")
        if s["driver"] == "report":
            parts.append("%s; scores;" % s["report"])
    parts.append("zzz;")
    return data, " ".join(parts)


# ---------------------------------------------------------------------------------------------
# Running and judging one case.

SCORE_RE = re.compile(r"[Bb]est score(?: \((?:TBR|SPR)\))?:? (-?[0-9]+(?:\.[0-9]+)?)"
                      r"|trees (?:of|found,) score (-?[0-9]+(?:\.[0-9]+)?)")
NONE_RE = re.compile(r"[Bb]est score(?: \((?:TBR|SPR)\))?:? \(none\)")


def run_zem(zem, case, timeout, workdir):
    data, cmd = command_line(case)
    with open(os.path.join(workdir, "case.dat"), "w") as f:
        f.write(data)
    tre = os.path.join(workdir, "case.tre")
    if os.path.exists(tre):
        os.remove(tre)
    t0 = time.time()
    cpu0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu0 = cpu0.ru_utime + cpu0.ru_stime
    # Auto-weighting optimizes every character exactly, one reconstruction at a time, at every
    # candidate move, and landmark configurations are aligned afresh for every candidate: a
    # search by sectors, drift or the thousand hybridizations of "xmult ... hybrid" on twenty
    # taxa can take a few minutes of CPU and still end. Their bound is ten times the others'.
    if case["weighting"] == "auto" or "landmark" in case["tags"]:
        timeout *= 10
    limit = max(1, int(math.ceil(timeout)))

    def bound():
        # the time bound is one of CPU seconds: on a loaded machine the wall clock says little
        resource.setrlimit(resource.RLIMIT_CPU, (limit, limit + 5))
    try:
        p = subprocess.run([zem, "bground", cmd], cwd=workdir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout * 20 + 60, preexec_fn=bound,
                           env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        out = p.stdout.decode("latin-1")
        err = p.stderr.decode("latin-1")
        rc = p.returncode
        if rc in (-signal.SIGXCPU, -signal.SIGKILL):
            rc = None
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("latin-1")
        err = ""
        rc = None
    cpu1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    G["cpu"] = G.get("cpu", 0.0) + cpu1.ru_utime + cpu1.ru_stime - cpu0
    trees = None
    if os.path.exists(tre):
        with open(tre) as f:
            trees = f.read()
    return rc, out, err, trees, time.time() - t0


def decimals_tol(text):
    d = len(text.split(".")[1]) if "." in text else 0
    return 0.51 * 10 ** (-d) + 2e-5


def parse_tree_file(text):
    """The trees of a saved tree file as nested lists of taxon numbers."""
    trees = []
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("("):
            continue
        toks = re.findall(r"\(|\)|[0-9]+", line)
        stack = [[]]
        for t in toks:
            if t == "(":
                stack.append([])
            elif t == ")":
                node = stack.pop()
                stack[-1].append(node)
            else:
                stack[-1].append(int(t))
        if stack[0]:
            trees.append(stack[0][0])
    return trees


def check_constraints(case, tree):
    """The first constraint the tree breaks (a text), or None."""
    names = case["taxa"]
    tnum = {n: i for i, n in enumerate(names)}
    cl = clades(tree)
    present = frozenset(tree_leaves(tree))

    def holds(ins, fl):
        ins = frozenset(ins) & present
        fl = frozenset(fl) & present
        if len(ins) < 2:
            return True
        return any(ins <= c <= ins | fl for c in cl)
    cons = case["cons"]
    for g in cons["pos"]:
        ins = [tnum[n] for n in g["in"] if n in tnum]
        fl = [tnum[n] for n in g["float"] if n in tnum]
        if len([x for x in ins if x in present]) >= 2 and not holds(ins, fl):
            return "positive group %s" % group_text(g, tnum)
    for g in cons["neg"]:
        ins = [tnum[n] for n in g["in"] if n in tnum]
        fl = [tnum[n] for n in g["float"] if n in tnum]
        if len([x for x in ins if x in present]) >= 2 and len(frozenset(ins) & present) < len(present) - 1 \
                and holds(ins, fl):
            return "negative group %s" % group_text(g, tnum)
    if cons["tree"] is not None and tree_text(cons["tree"], tnum):
        ctree = number_tree(cons["tree"], tnum)
        ctaxa = frozenset(tree_leaves(ctree)) & present
        for c in clades(ctree):
            c = frozenset(c) & present
            if len(c) < 2 or len(c) >= len(present) - 1:
                continue
            if cons["treefloat"]:
                ok = any(d >= c and (d & ctaxa) == c for d in cl)
            else:
                ok = c in cl
            if not ok:
                return "tree constraint group %s" % " ".join(str(x) for x in sorted(c))
    return None


def number_tree(tree, tnum):
    if isinstance(tree, list):
        kids = [k for k in (number_tree(c, tnum) for c in tree) if k is not None]
        if not kids:
            return None
        return kids if len(kids) > 1 else kids[0]
    return tnum.get(tree)


def has_constraints(case):
    c = case["cons"]
    return bool(c["pos"] or c["neg"] or c["tree"] is not None)


def judge(case, rc, out, err, trees_text):
    """(class or None, detail, info) for one run; info holds counters for the summary."""
    info = {}
    if rc is None:
        return "hang", "no end within the time bound (CPU seconds)", info
    if "AddressSanitizer" in err or "runtime error:" in err or "LeakSanitizer" in err:
        first = [l for l in err.splitlines() if "ERROR" in l or "runtime error" in l][:1]
        return "crash", (first[0] if first else "sanitizer report"), info
    if rc < 0 or rc not in (0, 255, 1):
        return "crash", "exit status %s" % rc, info
    m = re.search(r"Internal error[^\n]*", out)
    if m:
        return "internal error", m.group(0).strip(), info
    if rc != 0:
        # every constraint set made here is kept by one tree
        for m in ("cannot build a tree with specified constraints",
                  "contain contradictory groups"):
            if m in out and has_constraints(case):
                line = [l for l in out.splitlines() if m in l][0].strip()
                return "constraint refusal", line, info
        # a refusal of the program: not a fault, but counted
        lines = [l.strip() for l in out.splitlines() if l.strip()]
        msg = "(no message)"
        for i, l in enumerate(lines):
            if "SOME ERROR OCCURED" in l:
                # the message stands above the echoed command line and its caret
                msg = lines[max(0, i - 3)]
                break
        info["refused"] = msg[:90]
        return None, "refused", info
    if "==start" not in out:
        return None, "no start mark", info
    after = out.split("==start", 1)[1]
    searched, _, rest = after.partition("==end")
    rep = None
    for m in SCORE_RE.finditer(searched):
        rep = m.group(1) or m.group(2)
    scores = [float(x) for x in re.findall(r"^tree (-?[0-9.]+)", rest, re.M)]
    drv = case["search"]["driver"]
    if rep is None:
        if NONE_RE.search(searched) and scores:
            return "no best reported", "Best score: (none) with %d trees held" % len(scores), info
        info["unparsed"] = drv
        return None, "no reported score", info
    if not scores and "==end" in after and (drv == "ienum" or not re.search(
            r"\b0 trees (found|retained|saved)", searched)):
        return "trees lost", "reported %s and holds no tree" % rep, info
    tol = decimals_tol(rep)
    r = float(rep)
    if drv == "report":
        again = [float(x) for x in re.findall(r"^again (-?[0-9.]+)", rest, re.M)]
        if again and again != scores:
            return ("report changes score", "scores %s, after \"%s\" %s"
                    % (scores[:4], case["search"]["report"], again[:4]), info)
    plain = [float(x) for x in re.findall(r"^plain (-?[0-9.]+)", rest, re.M)]
    if plain and plain != scores:
        return ("state-tree score", "stored trees score %s, as plain step matrices %s"
                % (scores[:4], plain[:4]), info)
    if scores:
        lo, hi = min(scores), max(scores)
        keeps_worse = drv in ("tfuse", "hybrid")
        if abs(lo - r) > tol:
            return ("score mismatch", "reported %s, best stored tree scores %s" % (rep, fmt_num(lo)),
                    info)
        if not keeps_worse and hi - r > tol:
            return ("score mismatch", "reported %s, a stored tree scores %s" % (rep, fmt_num(hi)),
                    info)
    if drv == "ienum":
        pre = None
        for m in SCORE_RE.finditer(out.split("==start", 1)[0]):
            pre = m.group(1) or m.group(2)
        if pre is not None and r - float(pre) > tol:
            return ("exact above heuristic", "ienum %s, mult found %s" % (rep, pre), info)
    if trees_text and has_constraints(case):
        for t in parse_tree_file(trees_text):
            bad = check_constraints(case, t)
            if bad:
                return "constraint broken", "a stored tree breaks the %s" % bad, info
    info["ok"] = drv
    return None, "ok", info


def run_case(zem, case, timeout, workdir):
    rc, out, err, trees, secs = run_zem(zem, case, timeout, workdir)
    cls, detail, info = judge(case, rc, out, err, trees)
    return cls, detail, info, secs


# ---------------------------------------------------------------------------------------------
# Shrinking: drop taxa, characters, constraints and settings while the case fails in the same
# class.

def without_taxa(case, drop):
    c = json.loads(json.dumps(case))
    c["taxa"] = [n for n in c["taxa"] if n not in drop]
    for ch in c["chars"]:
        ch["cells"] = {n: v for n, v in ch["cells"].items() if n not in drop}
    c["inactive"] = [n for n in c["inactive"] if n not in drop]
    keep = set(c["taxa"]) - set(c["inactive"])
    c["ref"] = restrict(c["ref"], keep)
    cons = c["cons"]
    for g in cons["pos"] + cons["neg"]:
        g["in"] = [n for n in g["in"] if n not in drop]
        g["float"] = [n for n in g["float"] if n not in drop]
    cons["pos"] = [g for g in cons["pos"] if len(g["in"]) >= 2]
    # a negative group that the reference tree now holds could make the set unsatisfiable
    refcl = set(clades(c["ref"])) if c["ref"] else set()
    cons["neg"] = [g for g in cons["neg"] if len(g["in"]) >= 2 and frozenset(g["in"]) not in refcl]
    if cons["tree"] is not None:
        cons["tree"] = restrict(cons["tree"], set(c["taxa"]))
        if not isinstance(cons["tree"], list):
            cons["tree"] = None
    return c


def without_chars(case, drop_idx):
    c = json.loads(json.dumps(case))
    chars = c["chars"]
    keep = [i for i in range(len(chars)) if i not in drop_idx]
    remap = {old: new for new, old in enumerate(keep)}
    # a complex loses its links when one of its members goes
    for i in drop_idx:
        if chars[i].get("dep") or chars[i].get("link"):
            for ch in chars:
                ch.pop("link", None)
                ch.pop("dep", None)
    c["chars"] = [chars[i] for i in keep]
    if "xsets" in c:
        c["xsets"] = [[remap[j] for j in s if j in remap] for s in c["xsets"]]
        c["xsets"] = [s for s in c["xsets"] if s]
    return c


def simplifications(case):
    """Cases one step simpler in their settings."""
    out = []
    cons = case["cons"]
    for key in ("pos", "neg"):
        for i in range(len(cons[key])):
            c = json.loads(json.dumps(case))
            del c["cons"][key][i]
            out.append(c)
    if cons["tree"] is not None and case["search"]["driver"] != "css":
        c = json.loads(json.dumps(case))
        c["cons"]["tree"] = None
        out.append(c)
    if case["inactive"]:
        c = json.loads(json.dumps(case))
        c["inactive"] = []
        out.append(c)
    s = case["search"]
    for i in range(len(s["opts"])):
        c = json.loads(json.dumps(case))
        del c["search"]["opts"][i]
        out.append(c)
    if s.get("noxbuffer"):
        c = json.loads(json.dumps(case))
        c["search"]["noxbuffer"] = False
        out.append(c)
    if s.get("hold", 1) > 1:
        c = json.loads(json.dumps(case))
        c["search"]["hold"] = 1
        out.append(c)
    for i, ch in enumerate(case["chars"]):
        for key in ("anc", "weight", "inactive"):
            if ch.get(key):
                c = json.loads(json.dumps(case))
                del c["chars"][i][key]
                out.append(c)
    if case.get("nstates32", True) and not any(ch["kind"] in ("sym", "asym") for ch in case["chars"]):
        c = json.loads(json.dumps(case))
        c["nstates32"] = False
        out.append(c)
    return out


def shrink(zem, case, cls, timeout, workdir, budget):
    """The smallest case found within the time budget that still fails with class cls."""
    t_end = time.time() + budget
    tries = [0]

    def fails(c):
        active = [n for n in c["taxa"] if n not in c["inactive"]]
        if len(active) < 4 or not c["chars"]:
            return False
        tries[0] += 1
        got, _, _, _ = run_case(zem, c, timeout, workdir)
        return got == cls

    best = case
    changed = True
    while changed and time.time() < t_end:
        changed = False
        # taxa: halves, then smaller chunks, then one at a time (never the first: it roots)
        n = len(best["taxa"]) - 1
        chunk = max(1, n // 2)
        while chunk >= 1 and time.time() < t_end:
            names = best["taxa"][1:]
            i = 0
            progressed = False
            while i < len(names) and time.time() < t_end:
                drop = set(names[i:i + chunk])
                c = without_taxa(best, drop)
                if fails(c):
                    best = c
                    names = best["taxa"][1:]
                    changed = progressed = True
                else:
                    i += chunk
            if not progressed:
                chunk //= 2
        # characters
        chunk = max(1, len(best["chars"]) // 2)
        while chunk >= 1 and time.time() < t_end:
            i = 0
            progressed = False
            while i < len(best["chars"]) and time.time() < t_end:
                c = without_chars(best, set(range(i, min(i + chunk, len(best["chars"])))))
                if fails(c):
                    best = c
                    changed = progressed = True
                else:
                    i += chunk
            if not progressed:
                chunk //= 2
        for c in simplifications(best):
            if time.time() >= t_end:
                break
            if fails(c):
                best = c
                changed = True
                break
    return best, tries[0]


def reproducer(case):
    data, cmd = command_line(case, with_checks=False)
    cmd = cmd.replace("proc case.dat;", "proc xc.dat;")
    return data, "zem bground '%s' </dev/null" % cmd


def case_summary(case):
    s = case["search"]
    active = len(case["taxa"]) - len(case["inactive"])
    return "%d taxa (%d active), %d characters, %s, %s" % (
        len(case["taxa"]), active, len(case["chars"]), case["weighting"],
        s["driver"] + (" " + " ".join(s["opts"]) if s["opts"] else ""))


# ---------------------------------------------------------------------------------------------

G = {}


def init_worker(args):
    G["args"] = args
    G["dir"] = tempfile.mkdtemp(prefix="xcheck-")


def work(index):
    a = G["args"]
    kinds = Kinds(a["kinds"], a["exclude"], a["focus"])
    case = generate(a["seed"], index, kinds, a["max_taxa"], a["max_chars"])
    t0 = time.time()
    cls, detail, info, secs = run_case(a["zem"], case, a["timeout"], G["dir"])
    res = {"index": index, "class": cls, "detail": detail, "info": info, "secs": secs,
           "tags": case["tags"], "summary": case_summary(case)}
    if cls and not a["no_shrink"]:
        small, tries = shrink(a["zem"], case, cls, a["timeout"], G["dir"], a["shrink_budget"])
        # the shrunk case's own detail
        _, d2, _, _ = run_case(a["zem"], small, a["timeout"], G["dir"])
        res["shrunk"] = small
        res["shrunk_detail"] = d2
        res["shrink_tries"] = tries
    elif cls:
        res["shrunk"] = case
        res["shrunk_detail"] = detail
    res["cpu"] = G.pop("cpu", 0.0)
    return res


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zem", required=True, help="the ZEM program to check")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=100)
    ap.add_argument("--first", type=int, default=0, help="index of the first case")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=20, help="seconds for one run (a hang)")
    ap.add_argument("--kinds", default="", help="comma list of the kinds allowed: " + ",".join(ALL_KINDS))
    ap.add_argument("--focus", action="store_true",
                    help="the optional kinds named in --kinds come up in most cases")
    ap.add_argument("--exclude", default="", help="comma list of kinds left out")
    ap.add_argument("--max-taxa", type=int, default=24)
    ap.add_argument("--max-chars", type=int, default=12)
    ap.add_argument("--out", default="", help="folder for the reproducers of failing cases")
    ap.add_argument("--no-shrink", action="store_true")
    ap.add_argument("--shrink-budget", type=float, default=300, help="seconds to shrink one case")
    ap.add_argument("--quiet", action="store_true", help="no line per case")
    ap.add_argument("--show", type=int, default=-1, help="print case N's data and commands and stop")
    ap.add_argument("--replay", default="",
                    help="run again the shrunk cases kept in this folder (by --out) and say how each ends")
    a = ap.parse_args(argv)
    kl = [k for k in a.kinds.split(",") if k]
    ex = [k for k in a.exclude.split(",") if k]
    for k in kl + ex:
        if k not in ALL_KINDS:
            print("unknown kind: %s (known: %s)" % (k, " ".join(ALL_KINDS)), file=sys.stderr)
            return 2
    if a.replay:
        return replay(a)
    if a.show >= 0:
        case = generate(a.seed, a.show, Kinds(kl, ex, a.focus), a.max_taxa, a.max_chars)
        data, cmd = command_line(case)
        print(data)
        print(cmd)
        return 0
    zem = os.path.abspath(a.zem)
    if not os.access(zem, os.X_OK):
        print("no program at %s" % zem, file=sys.stderr)
        return 2
    args = {"zem": zem, "seed": a.seed, "timeout": a.timeout, "kinds": kl, "exclude": ex,
            "max_taxa": a.max_taxa, "max_chars": a.max_chars, "no_shrink": a.no_shrink,
            "shrink_budget": a.shrink_budget, "focus": a.focus}
    t0 = time.time()
    counts = {}
    failures = []
    refusals = {}
    ran = 0
    cpu = 0.0
    indexes = range(a.first, a.first + a.cases)
    if a.jobs > 1:
        pool = Pool(a.jobs, initializer=init_worker, initargs=(args,))
        it = pool.imap_unordered(work, indexes)
    else:
        init_worker(args)
        pool = None
        it = map(work, indexes)
    try:
        for res in it:
            ran += 1
            cpu += res["cpu"]
            key = res["class"] or res["detail"]
            counts[key] = counts.get(key, 0) + 1
            if res["info"].get("refused"):
                refusals[res["info"]["refused"]] = refusals.get(res["info"]["refused"], 0) + 1
            if not a.quiet:
                print("case %d/%d: %s (%.1fs) %s" % (a.seed, res["index"], res["class"] or res["detail"],
                                                     res["secs"], res["summary"]), flush=True)
            if res["class"]:
                failures.append(res)
                report_failure(a, res)
    finally:
        if pool:
            pool.terminate()
        shutil.rmtree(G.get("dir", ""), ignore_errors=True)
    print("\n%d cases, seed %d, %.0f s wall, %.0f CPU seconds of ZEM" % (ran, a.seed, time.time() - t0, cpu))
    for k in sorted(counts, key=lambda k: -counts[k]):
        print("  %-24s %d" % (k, counts[k]))
    if refusals:
        print("refusals (not faults):")
        for k in sorted(refusals, key=lambda k: -refusals[k])[:15]:
            print("  %4d  %s" % (refusals[k], k))
    if failures:
        print("FAILED: %d cases (%s)" % (len(failures), ", ".join(sorted({f["class"] for f in failures}))))
        return 1
    print("all cases passed")
    return 0


def replay(a):
    """Runs the shrunk cases of an output folder again (e.g. after the fixes are in)."""
    import glob
    zem = os.path.abspath(a.zem)
    work = tempfile.mkdtemp(prefix="xcheck-")
    still = 0
    files = sorted(glob.glob(os.path.join(a.replay, "*.json")))
    try:
        for js in files:
            with open(js) as f:
                case = json.load(f)
            was = os.path.basename(js)[:-5].split("-", 2)[2].replace("_", " ")
            cls, detail, _, _ = run_case(zem, case, a.timeout, work)
            still += 1 if cls else 0
            print("%-44s was %-20s now %s" % (os.path.basename(js)[:-5], was,
                                               (cls + ": " + detail) if cls else "passes (" + detail + ")"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d cases replayed, %d still fail" % (len(files), still))
    return 1 if still else 0


def report_failure(a, res):
    small = res["shrunk"]
    data, cmd = reproducer(small)
    text = ["=" * 78,
            "FAILURE %s: seed %d case %d (--seed %d --first %d --cases 1)" % (
                res["class"], a.seed, res["index"], a.seed, res["index"]),
            "  case:    %s" % res["summary"],
            "  found:   %s" % res["detail"],
            "  shrunk:  %s (%s tries)" % (case_summary(small), res.get("shrink_tries", 0)),
            "  shrunk case: %s" % res["shrunk_detail"],
            "  tags:    %s" % " ".join(res["tags"]),
            "--- xc.dat", data.rstrip(), "--- command", cmd, "=" * 78]
    print("\n".join(text), flush=True)
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        base = os.path.join(a.out, "s%d-c%d-%s" % (a.seed, res["index"], res["class"].replace(" ", "_")))
        with open(base + ".dat", "w") as f:
            f.write(data)
        with open(base + ".txt", "w") as f:
            f.write("\n".join(text) + "\n")
        with open(base + ".json", "w") as f:
            json.dump(small, f)


if __name__ == "__main__":
    sys.exit(main())
