# The consensus estimate against the exact strict consensus of the same data: for each case the
# script finds every shortest tree by implicit enumeration, takes their strict consensus, and then
# estimates it with "qnelsen" (fixed seed). No group of the estimate may be contradicted by a
# group of the exact consensus (the taxa left out by a "/" list pruned from it first), and the
# estimate holds no taxon that the "/" list or an inactive taxon leaves out. Cases: plain data,
# the first selection and the cuts at their ends (a first selection above what the runs can
# reach keeps the best-scoring runs), implied weights, an inactive taxon, a "/" list,
# both under collapsing by swapping (consensus of packed trees), and a positive constraint.
export LC_ALL=C
[ -x /usr/bin/python3 ] || { echo "python3 is needed"; exit 77; }
/usr/bin/python3 - "$ZEM" <<'PY'
import re, subprocess, sys

CASES = [
    ("plain", "", "replications 15"),
    ("select 50, strictperc 100", "", "replications 12 select 50 strictperc 100"),
    ("majorcut 100, one run", "", "replications 1 majorcut 100"),
    ("select 50, one run", "", "replications 1 select 50"),
    ("select 95, four runs", "", "replications 4 select 95"),
    ("implied weights", "vodu=;", "replications 10"),
    ("inactive taxon 3", "taxcode -3;", "replications 10"),
    ("list / 2 5", "", "replications 10 / 2 5"),
    ("inactive 3, list / 2 5, collapse tbr", "taxcode -3; collapse tbr;", "replications 10 / 2 5"),
    ("positive constraint", "force +[1 5]; constrain=;", "replications 10"),
]

TREE = re.compile(r"^(\(.*\)) [*;]", re.M)


def groups(text):
    # the sets of taxa below each internal node other than the root, and the taxa of the tree
    stack, found, taxa = [], [], set()
    for tok in re.findall(r"\(|\)|\d+", text):
        if tok == "(":
            stack.append(set())
        elif tok == ")":
            g = stack.pop()
            found.append(frozenset(g))
            if stack:
                stack[-1] |= g
        else:
            taxa.add(int(tok))
            stack[-1].add(int(tok))
    return [g for g in found[:-1] if len(g) > 1], taxa


def compatible(a, b):
    return not (a & b) or a <= b or b <= a


failed = 0
for name, setup, options in CASES:
    listed = set(int(x) for x in options.split("/")[1].split()) if "/" in options else set()
    cmds = ("log stdout; proc _mult_mites.nex; hold 10000; rseed 1; %s ienum; nelsen*; tplot*; "
            "rseed 1; qnelsen %s; tplot*; zzz;" % (setup, options))
    out = subprocess.run([sys.argv[1], "bground", cmds], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True).stdout
    trees = TREE.findall(out)
    title = re.search(r"^Estimated consensus.*$", out, re.M)
    if len(trees) < 2 or not title:
        print("%s: no estimate\n%s" % (name, "\n".join(out.splitlines()[-4:])))
        failed += 1
        continue
    exact, _ = groups(trees[-2])
    estimate, taxa = groups(trees[-1])
    exact = set(g - listed for g in exact)
    bad = [sorted(e) for e in estimate if any(not compatible(e, g) for g in exact)]
    left_out = set(listed)
    if "taxcode -3" in setup:
        left_out.add(3)
    print("%-40s %s; %d of its %d groups in the exact consensus%s%s" % (
        name + ":", title.group(0).strip(), sum(e in exact for e in estimate), len(estimate),
        "; CONTRADICTED " + str(bad) if bad else "",
        "; HOLDS LEFT-OUT TAXA" if taxa & left_out else ""))
    failed += bool(bad) or bool(taxa & left_out)
sys.exit(1 if failed else 0)
PY
