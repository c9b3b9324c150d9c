# A count by brute force for "change" and "recons": random small matrices (nonadditive and
# additive characters, additive ones also with only their lowest and highest states present,
# symmetric and asymmetric step-matrix characters, the last also with the root restricted to
# the outgroup's states; polymorphic and missing cells) on dichotomous trees, trees with
# polytomies and trees lacking taxa. Every assignment of one state to each internal node (and
# to each polymorphic or missing terminal) is scored; the most parsimonious ones give
#  - for "change", the fewest and the most branches from a "from" state into a "to" state;
#  - for "recons", the reconstructions themselves: each drawing's states of the internal nodes
#    (as a sorted list) must be those of one of them, and each of them drawn once.
# Arguments: the program, the seed, the number of matrices. The script prints the number of
# cases that agreed by command and kind of tree, then every case that did not.
import itertools, random, re, subprocess, sys
from collections import Counter

zem = sys.argv[1]
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20261217)
NT = 7
KINDS = ["nonadditive", "additive", "gapped", "stepmatrix", "asymmetric", "rooted", "free"]
SHAPES = ["dichotomous trees", "dichotomous trees", "trees with polytomies", "trees lacking taxa"]


def random_costs(n, symmetric, least=1):
    # costs that keep the triangle inequality (the program would mend others); with least 0,
    # some changes one way cost nothing
    while True:
        costs = {}
        for i in range(n):
            for j in range(i + 1, n):
                a = rng.randint(1, 3)
                costs[i, j] = a
                costs[j, i] = a if symmetric else rng.randint(least, 3)
        if all(costs[i, k] <= costs[i, j] + costs[j, k]
               for i, j, k in itertools.permutations(range(n), 3)):
            return costs


def random_column(n):
    # some cells polymorphic or missing, every state present in a cell of one state
    while True:
        col = [[rng.randrange(n)] for _ in range(NT)]
        for t in rng.sample(range(NT), 2):
            r = rng.random()
            if r < 0.4:
                col[t] = sorted(set(col[t]) | {rng.randrange(n)})
            elif r < 0.6:
                col[t] = None  # missing
        if len({c[0] for c in col if c and len(c) == 1}) == n:
            return col


def make_chars():
    chars = []
    for kind in KINDS:
        for _ in range(2):
            n = rng.choice([2, 3, 3, 4])
            if kind == "rooted":
                n = max(n, 3)
            costs = None
            if kind in ("stepmatrix", "asymmetric", "rooted", "free"):
                costs = random_costs(n, kind == "stepmatrix", 0 if kind == "free" else 1)
            if kind == "gapped":
                # additive with only its lowest and highest states present, the others between
                n = rng.choice([3, 4])
                col = [[rng.choice([0, n - 1])] if rng.random() < 0.85 else None for _ in range(NT)]
                col[0], col[1] = [0], [n - 1]
                chars.append({"kind": kind, "n": n, "col": col, "costs": None})
                continue
            col = random_column(n)
            if kind == "additive":
                # the reader takes a polymorphic cell of an additive character as a range
                col = [list(range(c[0], c[-1] + 1)) if c else c for c in col]
            chars.append({"kind": kind, "n": n, "col": col, "costs": costs})
    return chars


def cost(ch, i, j):
    if i == j:
        return 0
    if ch["kind"] == "nonadditive":
        return 1
    if ch["kind"] in ("additive", "gapped"):
        return abs(i - j)
    return ch["costs"][i, j]


def random_trees():
    # parent maps: taxa 0..NT-1, internal nodes from NT, the root has parent None
    trees = []
    for shape in SHAPES:
        taxa = list(range(NT))
        if shape == "trees lacking taxa":
            taxa = [0] + sorted(rng.sample(range(1, NT), NT - 2))
        parent = {taxa[0]: NT, taxa[1]: NT, NT: None}
        nxt = NT + 1
        for t in taxa[2:]:
            below = rng.choice([v for v in parent if v != NT])
            parent[nxt] = parent[below]
            parent[below] = nxt
            parent[t] = nxt
            nxt += 1
        if shape == "trees with polytomies":
            # collapse two internal branches
            for _ in range(2):
                inner = [v for v in parent if v > NT]
                v = rng.choice(inner)
                for k in [k for k, p in parent.items() if p == v]:
                    parent[k] = parent[v]
                del parent[v]
        trees.append(parent)
    return trees


def newick(parent, v=NT):
    kids = sorted(k for k, p in parent.items() if p == v)
    if v < NT:
        return "T%d" % v
    return "(" + " ".join(newick(parent, k) for k in kids) + ")"


def assignments(ch, parent):
    """Every most parsimonious assignment, as a dict node -> state (terminals included)."""
    n = ch["n"]
    inner = sorted(v for v in parent if v >= NT)
    leaves = sorted(v for v in parent if v < NT)
    options = []
    for v in inner:
        states = range(n)
        if v == NT and ch["kind"] == "rooted":
            out = ch["col"][0]
            states = out if out is not None else range(n)
        options.append(list(states))
    for v in leaves:
        cell = ch["col"][v]
        options.append(list(cell) if cell is not None else list(range(n)))
    nodes = inner + leaves
    edges = [(nodes.index(parent[v]), k) for k, v in enumerate(nodes) if parent[v] is not None]
    best, found = None, []
    for states in itertools.product(*options):
        length = sum(cost(ch, states[a], states[b]) for a, b in edges)
        if best is None or length < best:
            best, found = length, []
        if length == best:
            found.append(states)
    return best, [dict(zip(nodes, s)) for s in found]


def branch_pairs(parent, a):
    return [(a[p], a[v]) for v, p in parent.items() if p is not None]


def state_list(states):
    return "[ " + " ".join(str(s) for s in sorted(states)) + " ]"


def write_data(chars, trees):
    # the cells 1, 2 or 4 bytes wide in turn
    lines = ["nstates %d;" % rng.choice([8, 16, 32]),
             "xread 'random characters for a count by brute force'", "%d %d" % (len(chars), NT)]
    for t in range(NT):
        cells = []
        for ch in chars:
            cell = ch["col"][t]
            if cell is None:
                cells.append("?")
            elif len(cell) == 1:
                cells.append(str(cell[0]))
            else:
                cells.append("[" + "".join(map(str, cell)) + "]")
        lines.append("T%d %s" % (t, "".join(cells)))
    # polymorphic cells of step-matrix characters kept as they are, not completed
    lines += [";", "fillsank-;"]
    for c, ch in enumerate(chars):
        if ch["kind"] in ("additive", "gapped"):
            lines.append("ccode + %d;" % c)
        if ch["costs"]:
            pairs = " ".join("%d>%d %d" % (i, j, v) for (i, j), v in sorted(ch["costs"].items()))
            lines.append("costs %d = %s;" % (c, pairs))
            lines.append("ccode ( %d;" % c)
        if ch["kind"] == "rooted":
            lines.append("ancstates %d;" % c)
    lines.append("tread " + " * ".join(newick(p) for p in trees) + ";")
    return "\n".join(lines) + "\n"


def run(data, requests):
    """Runs the requests (command, what, shape, ...) and then, under implied weighting, those
    on trees with every taxon again (implied weighting changes no reconstruction, and refuses
    to optimize a tree lacking taxa). Returns the output and the requests in the order run."""
    again = [r for r in requests if r[2] != "trees lacking taxa"]
    with open("_oracle.dat", "w") as f:
        f.write(data)
        f.write("\n".join(r[0] for r in requests) + "\nvodu =;\n")
        f.write("\n".join(r[0] for r in again) + "\nproc/;\n")
    out = subprocess.run([zem, "bground", "log stdout; macro=; report-; proc _oracle.dat; zzz;"],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout
    return out, requests + [(c, w, s + ", implied weights", x) for c, w, s, x in again]


def compare(command, out, done, results, tally, wrong, judge):
    """One result per request run; judge(result, expected) says what is wrong, if anything."""
    if len(results) != len(done):
        print("%s: %d results for %d requests" % (command, len(results), len(done)))
        print(out[-3000:])
        sys.exit(1)
    for (_, what, shape, expected), result in zip(done, results):
        tally[command, shape] += 1
        fault = judge(result, expected)
        if fault:
            wrong.append("%s on %s: %s" % (what, shape, fault))


def check_change(chars, trees, tally, wrong):
    requests = []
    for t, parent in enumerate(trees):
        for c, ch in enumerate(chars):
            best, mprs = assignments(ch, parent)
            pairs = [branch_pairs(parent, a) for a in mprs]
            n = ch["n"]
            for _ in range(3):
                states = list(range(n))
                rng.shuffle(states)
                k = rng.randint(1, n - 1)
                m = rng.randint(1, n - k)
                frm, to = states[:k], states[k:k + m]
                counts = [sum(1 for x, y in p if x in frm and y in to) for p in pairs]
                command = "change [ %d / %d / %s %s ;" % (t, c, state_list(frm), state_list(to))
                requests.append((command, "change %d / %d / %s %s (%s)" % (t, c, frm, to, ch["kind"]),
                                 SHAPES[t], {(min(counts), max(counts))}))
            # one state as both sets: the branches along which it stays, in a reconstruction
            # with the fewest (or the most) changes into or out of it
            s = rng.randrange(n)
            moves = [sum(1 for x, y in p if x != y and s in (x, y)) for p in pairs]
            stays = [sum(1 for x, y in p if x == y == s) for p in pairs]
            lo = {k for k, m in zip(stays, moves) if m == min(moves)}
            hi = {k for k, m in zip(stays, moves) if m == max(moves)}
            requests.append(("change [ %d / %d / %d %d ;" % (t, c, s, s),
                             "change %d / %d / %d %d (%s)" % (t, c, s, s, ch["kind"]),
                             SHAPES[t], {(a, b) for a in lo for b in hi}))
    out, done = run(write_data(chars, trees), requests)
    got = [(int(a), int(b)) for a, b in re.findall(r"total min/max changes \((\d+)-(\d+)\)", out)]
    compare("change", out, done, got, tally, wrong,
            lambda g, ok: None if g in ok else "got %s, expected one of %s" % (g, sorted(ok)))


def check_recons(chars, trees, tally, wrong):
    requests = []
    for t, parent in enumerate(trees):
        inner = sorted(v for v in parent if v >= NT)
        for c, ch in enumerate(chars):
            best, mprs = assignments(ch, parent)
            recs = {tuple(a[v] for v in inner) for a in mprs}
            # the drawings show the states only; the reconstructions as sorted state lists
            want = Counter(tuple(sorted(r)) for r in recs)
            requests.append(("recons %d / %d ;" % (t, c), "recons %d / %d (%s)" % (t, c, ch["kind"]),
                             SHAPES[t], want))
    out, done = run(write_data(chars, trees), requests)
    drawn, current = [], None
    for line in out.splitlines():
        m = re.match(r"Tree (\d+), char\. (\d+), reconstruction (\d+)", line)
        if m:
            # a new request starts at every drawing numbered 0
            if m.group(3) == "0":
                drawn.append([])
            current = []
            drawn[-1].append(current)
        elif current is not None and line.strip():
            current.extend(int(x) for x in re.findall(r"--(\d+)(?=[|+]|---)", line))
        else:
            current = None
    got = [Counter(tuple(sorted(x)) for x in d) for d in drawn]
    compare("recons", out, done, got, tally, wrong,
            lambda g, want: None if g == want else "drew %s, expected %s" %
            (sorted(g.items()), sorted(want.items())))


tally, wrong = Counter(), []
for round_ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 3):
    chars, trees = make_chars(), random_trees()
    check_change(chars, trees, tally, wrong)
    check_recons(chars, trees, tally, wrong)
for (what, shape), k in sorted(tally.items()):
    print("%-7s on %-40s %4d cases" % (what, shape, k))
for w in wrong:
    print("WRONG", w)
