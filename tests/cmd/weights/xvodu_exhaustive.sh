# Extended implied weighting against every tree of seven taxa (945), each scored by full
# optimization, for the kinds of characters whose move costs take paths of their own: step
# matrices in a weighting set and of constant weight, asymmetric step matrices in a set (the
# clipped subtree rerooted), complexes of linked characters in a set, continuous characters
# of constant weight beside sets, per-character concavities with the missing-entry model, sets
# under a user weighting function, additive and inactive characters in sets; and auto-weighted
# optimization (its move estimates are its bounds). Constant weights without sets are also
# swapped with a relative limit of suboptimal trees.
# Per kind: TBR swapping with a margin of suboptimal trees from a best tree (its bounds are the
# clip and insertion costs, its candidates scored exactly) must keep every TBR neighbour of that
# tree within the margin and no tree beyond it, and TBR swapping from Wagner trees of four seeds
# must end in trees that no single TBR move improves, the best reported being their full score.
export LC_ALL=C
[ -x /usr/bin/python3 ] || { echo "python3 is needed"; exit 77; }
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
/usr/bin/python3 - "$ZEM" "$CMD_TESTS/../oracle" <<'PY'
import re, subprocess, sys

zem, oracle = sys.argv[1], sys.argv[2]
NT = 7


def some_taxa(src, dst, pick):
    # The data file with only the taxa of pick (or NT taxa spread evenly) in every block.
    out, inmat, kept = [], False, 0
    for ln in open(src).read().split("\n"):
        if not inmat and re.match(r"^\s*\d+\s+\d+\s*$", ln):
            nc, nt = ln.split()
            step = int(nt) // NT
            out.append("%s %d" % (nc, NT))
            inmat, kept = True, 0
        elif inmat and ln.startswith("&"):
            out.append(ln)
            kept = 0
        elif inmat and ln.strip().startswith(";"):
            out.append(ln)
            inmat = False
        elif inmat and ln.strip():
            if (kept in pick) if pick else (kept % step == 0 and kept // step < NT):
                out.append(ln)
            kept += 1
        else:
            out.append(ln)
    open(dst, "w").write("\n".join(out))


def taxa_of(path):
    # The names of the taxa, from the first block of the matrix.
    text = open(path).read().split("\n")
    names, inmat = [], False
    for ln in text:
        if re.match(r"^\s*\d+\s+\d+\s*$", ln):
            inmat = True
            continue
        if inmat and (ln.startswith("&") or ln.strip().startswith(";")):
            if names:
                return names
            continue
        if inmat and ln.strip():
            names.append(ln.split()[0])
    return names


def all_trees(n):
    # Every unrooted binary tree of taxa 0..n-1 as its list of edges, built by inserting the
    # taxa one by one on every edge.
    def grow(edges, nxt, k):
        if k == n:
            yield edges
            return
        for e in range(len(edges)):
            a, b = edges[e]
            rest = edges[:e] + edges[e + 1:]
            yield from grow(rest + [(a, nxt), (nxt, b), (nxt, k)], nxt + 1, k + 1)
    # Internal nodes numbered from 100.
    for edges in grow([(0, 100), (1, 100), (2, 100)], 101, 3):
        yield edges


def splits_and_newick(edges, names):
    # The tree's non-trivial splits (each the side without taxon 0) and its parenthetical form.
    adj = {}
    for a, b in edges:
        adj.setdefault(a, []).append(b)
        adj.setdefault(b, []).append(a)
    def below(v, p):
        if v < 100:
            return frozenset([v])
        return frozenset().union(*(below(c, v) for c in adj[v] if c != p))
    def nwk(v, p):
        if v < 100:
            return names[v]
        return "(" + " ".join(nwk(c, v) for c in adj[v] if c != p) + ")"
    root = adj[0][0]
    s = set()
    full = frozenset(range(len(names)))
    for a, b in edges:
        if a >= 100 and b >= 100:
            side = below(b, a)
            s.add(side if 0 not in side else full - side)
    text = "(%s (%s))" % (names[0], " ".join(nwk(c, root) for c in adj[root] if c != 0))
    return frozenset(s), text


def restrict(splits, sub):
    # The non-trivial splits of the tree restricted to the taxa of sub, each as the side
    # without the least taxon of sub.
    lo, out = min(sub), set()
    for s in splits:
        a = s & sub
        for x in (a, sub - a):
            if len(x) >= 2 and len(sub - x) >= 2 and lo not in x:
                out.add(frozenset(x))
    return frozenset(out)


def tbr_neighbours(t, u, n):
    # One TBR move apart (or equal): a split of both trees whose two sides they resolve alike.
    full = frozenset(range(n))
    sides = [frozenset([i]) for i in range(1, n)] + list(t)
    for a in sides:
        if a not in u and a not in [frozenset([i]) for i in range(1, n)]:
            continue
        b = full - a
        if restrict(t, a) == restrict(u, a) and restrict(t, b) == restrict(u, b):
            return True
    return False


def parse_trees(path, names):
    # The trees of a file written by "tsave", as split sets.
    text = open(path).read()
    body = text.split("\n", 1)[1]
    out = []
    for one in body.split(";")[0].split("*"):
        tok = re.findall(r"\(|\)|[^\s()]+", one)
        stack, sets = [[]], []
        idx = {nm: i for i, nm in enumerate(names)}
        for x in tok:
            if x == "(":
                stack.append([])
            elif x == ")":
                kids = stack.pop()
                g = frozenset().union(*kids)
                sets.append(g)
                stack[-1].append(g)
            else:
                stack[-1].append(frozenset([idx[x] if x in idx else int(x)]))
        full = frozenset(range(len(names)))
        sp = set()
        for g in sets:
            s = g if 0 not in g else full - g
            if 2 <= len(s) <= len(names) - 2:
                sp.add(s)
        out.append(frozenset(sp))
    return out


def run(commands):
    # What ZEM prints to its log for the commands.
    r = subprocess.run([zem, "log stdout; " + commands + " zzz;"], stdin=subprocess.DEVNULL,
                       capture_output=True, text=True)
    return r.stdout


kinds = [
    ("auto-weighting", "_autowt_seven.dat", "vodu + 3;", 0.5, None),
    ("Sankoff, set and constant", "fullopt_oleary_sankoff.dat",
     "xvodu =; xvodu [ 0 2 4 6 8; xvodu / 1 x 0.5 3 7;", 0.25, [0, 9, 14, 15, 18, 20, 28]),
    ("asymmetric in a set", "fullopt_dikow_asymmetric.dat",
     "xvodu =; xvodu [ 0 1 2 3 5; xvodu / 2 4;", 0.3, None),
    ("complexes in a set", "_directional_uninformative.dat",
     "xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xvodu =; xvodu [ 0 1 2 3 4 5 6 7 8 9 10 11;",
     0.5, None),
    ("user function, sets", "_directional_uninformative.dat",
     "vodu [ 3 2 2 1 1 1 0.5; xvodu =; xvodu [ 0 1 2 3 4 5; xvodu [ 10 11 12 13; xvodu / 2 20 21;",
     2.25, None),
    ("additive, inactive", "fullopt_mixed_continuous.dat",
     "ccode + 4 5 6 7; ccode ] 8 9 2; xvodu =; xvodu [ 4 5 6 8 9 10 2 3;", 0.5, None),
    ("continuous, constant", "fullopt_mixed_continuous.dat",
     "xvodu =; xvodu [ 4 5 6 7 8 9; xvodu [ 10 11 12 13 14; xvodu / 2 1 3;", 1.0, None),
    ("constant, relative", "fullopt_mixed_continuous.dat", "xvodu =; xvodu / 2 1 10 11;", 1.0, None,
     0.4),
    ("Sankoff constant, relative", "fullopt_oleary_sankoff.dat", "xvodu =; xvodu / 1 x 0.5 3 7;",
     0.45, [0, 9, 14, 15, 18, 20, 28], 0.3),
    ("concavities, missing", "fullopt_oleary_sankoff.dat", "xvodu ( * 0.5 < 3 / 4; xvodu [ 1 2 5;",
     0.3, [0, 9, 14, 15, 18, 20, 36]),
]
scores_macro = "macro=; macfloat 6; var: x n; set n ntrees; loop 0 'n' set x score[#1]; quote tree 'x'; stop;"
for label, data, setup, margin, pick, *relative in kinds:
    src = data if data.startswith("_") else oracle + "/" + data
    fixture = "_x7_" + re.sub(r"\W", "", label) + ".dat"
    some_taxa(src, fixture, pick)
    names = taxa_of(fixture)
    pre = ("xlinks=3; " if "xlinks" in setup else "") + "vodu=3; proc %s; keep 0; %s collapse none; hold 2000; " % (fixture, setup)
    trees = [splits_and_newick(e, names) for e in all_trees(NT)]
    with open("_all.tre", "w") as f:
        f.write("tread\n" + "*\n".join(t[1] for t in trees) + ";\nproc-;\n")
    out = run(pre + "proc _all.tre; " + scores_macro)
    full = [float(x) for x in re.findall(r"^tree (\S+)", out, re.M)]
    if len(full) != len(trees):
        print(label, ": scored", len(full), "of", len(trees), "trees")
        print(out[-1500:])
        continue
    score_of = {t[0]: s for t, s in zip(trees, full)}
    best = min(full)
    within = {t for t, s in score_of.items() if s <= best + margin + 1e-9}
    edge = [s for s in full if abs(s - best - margin) < 1e-4]
    problems = []
    if edge:
        problems.append("a tree at the margin's edge")
    # TBR with the margin from a best tree: no move from it improves, so every neighbour
    # within the margin is kept, and nothing beyond the margin.
    start = min(score_of, key=lambda t: score_of[t])
    near = {u for u in within if u == start or tbr_neighbours(start, u, NT)}
    with open("_best.tre", "w") as f:
        f.write("tread\n" + dict((t[0], t[1]) for t in trees)[start] + ";\nproc-;\n")
    out = run(pre + "proc _best.tre; subopt %g; bbreak=tbr; taxname=; tsave *_sub.tre; save; tsave/; " % margin + scores_macro)
    got = set(parse_trees("_sub.tre", names))
    if near - got:
        problems.append("TBR within %g missed %d of the %d neighbours of the best tree" % (
            margin, len(near - got), len(near)))
    if got - within:
        problems.append("TBR within %g kept %d trees beyond it" % (margin, len(got - within)))
    m = re.search(r"Best score \(TBR\): ([0-9]+\.[0-9]+)-([0-9]+\.[0-9]+)", out)
    if not m or abs(float(m.group(1)) - best) > 1e-4:
        problems.append("TBR within %g reported %s" % (margin, m.group(0) if m else "nothing"))
    if relative:
        # The same with a relative limit as well: every neighbour of the best tree within both
        # limits is kept, its relative fit difference taken from the characters' fits (no set
        # shares here): fav the increases, con the decreases.
        rel = relative[0]
        nchars = int(re.search(r"^\s*(\d+)\s+\d+\s*$", open(fixture).read(), re.M).group(1))
        order = [start] + [u for u in near if u != start]
        with open("_near.tre", "w") as f:
            nw = dict((t[0], t[1]) for t in trees)
            f.write("tread\n" + "*\n".join(nw[u] for u in order) + ";\nproc-;\n")
        out = run(pre + "proc _near.tre; macro=; macfloat 8; var: x; loop 0 %d loop 0 %d "
                  "set x fit[#1 #2]; quote fit #1 #2 'x'; stop stop;" % (len(order) - 1, nchars - 1))
        fits = {}
        for t, c, x in re.findall(r"^fit (\d+) (\d+) (\S+)", out, re.M):
            fits[(int(t), int(c))] = float(x)
        want, edge = set(), False
        for i in range(1, len(order)):
            d = [fits[(i, c)] - fits[(0, c)] for c in range(nchars)]
            fav = sum(x for x in d if x > 0)
            con = -sum(x for x in d if x < 0)
            r = (fav - con) / fav if fav > con else 0.0
            if abs(r - rel) < 1e-3:
                edge = True
            elif r < rel:
                want.add(order[i])
        out = run(pre + "proc _best.tre; subopt %g x %g; bbreak=tbr; taxname=; tsave *_rel.tre; "
                  "save; tsave/; " % (margin, rel))
        got = set(parse_trees("_rel.tre", names))
        if edge:
            problems.append("a move at the relative limit's edge")
        if want - got:
            problems.append("TBR within %g x %g missed %d of the %d neighbours of the best tree" % (
                margin, rel, len(want - got), len(want)))
        if got - within:
            problems.append("TBR within %g x %g kept %d trees beyond it" % (
                margin, rel, len(got - within)))
    # TBR from Wagner trees: every tree a local optimum, its stored score its full score.
    for seed in (1, 2, 3, 4):
        out = run(pre + "rseed %d; mult=rep 1 hold 10 tbr; taxname=; tsave *_tbr.tre; save; tsave/; " % seed + scores_macro)
        got = parse_trees("_tbr.tre", names)
        rep = [float(x) for x in re.findall(r"^tree (\S+)", out, re.M)]
        m = re.search(r"Best score \(TBR\): ([0-9]+\.[0-9]+)", out)
        if not got or not m:
            problems.append("seed %d: no trees" % seed)
            continue
        for g, r in zip(got, rep):
            s = score_of[g]
            if abs(s - r) > 1e-5:
                problems.append("seed %d: a tree stored as %g scores %g" % (seed, r, s))
            better = [u for u in score_of if score_of[u] < s - 1e-6 and tbr_neighbours(g, u, NT)]
            if better:
                problems.append("seed %d: a tree of %g has a TBR neighbour of %g" % (
                    seed, s, min(score_of[u] for u in better)))
        if abs(float(m.group(1)) - min(score_of[g] for g in got)) > 1e-4:
            problems.append("seed %d: reported %s" % (seed, m.group(1)))
    print("%-28s %s" % (label, "; ".join(sorted(set(problems))) or "agrees"))
PY
rm -f _directional_uninformative.dat _x7_*.dat _all.tre _best.tre _sub.tre _tbr.tre _near.tre _rel.tre
