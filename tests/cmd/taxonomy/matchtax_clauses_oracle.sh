# The exhaustive taxon matching under user-set correspondences against an enumeration of the
# correspondences the clauses allow, scored as in tests/oracle/make_matchtax_oracle.py (strict
# consensus nodes less the penalty per unmatched taxon of the first tree). The clauses, on the
# pairs match_K: a partner forbidden ("!"), the only partners of a taxon of the second tree
# ("=", which takes that taxon from every other set), and "!" followed by "=" on the same pair
# (the later clause gives the partner back). Each run must list exactly the best allowed
# correspondences.
export LC_ALL=C
ORACLE="$CMD_TESTS/../oracle" /usr/bin/python3 - 1 2 3 4 5 6 <<'PY'
import os, re, subprocess, sys
sys.path.insert(0, os.environ["ORACLE"])
from make_matchtax_oracle import consensus_nodes_py, correspondences, leaves, relabel

def parse(text):
    stack, cur = [], []
    for tok in re.findall(r"\(|\)|[^()\s]+", text):
        if tok == "(":
            stack.append(cur)
            cur = []
        elif tok == ")":
            node = tuple(cur)
            cur = stack.pop()
            cur.append(node)
        else:
            cur.append(int(tok[1:]))
    return cur[0]

def allowed_sets(a_only, b_only, clauses):
    """The partner sets after the clauses (a list of (taxon, op, listed))."""
    sets = {t: set(b_only) for t in a_only}
    sets.update({t: set(a_only) for t in b_only})
    for a, op, listed in clauses:
        other = b_only if a in a_only else a_only
        if op == "=":
            sets[a] = set(listed)
            for t in listed:
                sets[t].add(a)
            for t in sets:
                if t not in listed:
                    sets[t].discard(a)
        else:
            sets[a] = set(other) - set(listed)
            for t in listed:
                sets[t].discard(a)
    return sets

def best_sets(ta, tb, shared, a_only, b_only, sets, p):
    scored = []
    for corr in correspondences(a_only, b_only):
        if any(b not in sets[a] for a, b in corr.items()):
            continue
        back = {b: a for a, b in corr.items()}
        keep_a = set(shared) | set(corr)
        if len(shared) + 2 * len(corr) < 4 or len(keep_a) < 4:
            continue
        nodes = consensus_nodes_py(relabel(ta, {}, keep_a),
                                   relabel(tb, back, set(shared) | set(corr.values())))
        scored.append((corr, nodes - p * (len(a_only) - len(corr))))
    best = max(s for _, s in scored)
    return [corr for corr, s in scored if s == best]

# The partner of a in the first best correspondence without clauses (so that the clauses
# change the answer), or the first taxon of the second tree only.
def best_partner(ta, tb, shared, a_only, b_only, a):
    sets = allowed_sets(a_only, b_only, [])
    for corr in best_sets(ta, tb, shared, a_only, b_only, sets, 0):
        if a in corr:
            return corr[a]
    return b_only[0]

bad = 0
for k in sys.argv[1:]:
    lines = open("match_%s.tnt" % k).read().split("tread\n")[1].splitlines()
    ta, tb = parse(lines[0].rstrip(" *")), parse(lines[1].rstrip(";"))
    la, lb = set(leaves(ta)), set(leaves(tb))
    shared = sorted(la & lb)
    a_only, b_only = sorted(la - lb), sorted(lb - la)
    a0, alast = a_only[0], a_only[-1]
    b0 = best_partner(ta, tb, shared, a_only, b_only, a0)
    runs = [[(a0, "!", [b0])], [(b0, "=", [alast])], [(a0, "!", [b0]), (b0, "=", [a0])]]
    for p in (0, 1):
        for clauses in runs:
            text = " ".join("/T%d %s %s" % (a, op, " ".join("T%d" % t for t in listed))
                            for a, op, listed in clauses)
            out = subprocess.run([os.environ["ZEM"], "bground",
                                  "log stdout; proc match_%s.tnt; matchtax - :%d & 0 1 %s; zzz;"
                                  % (k, p, text)], stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True).stdout
            sets = allowed_sets(a_only, b_only, clauses)
            want = set()
            for corr in best_sets(ta, tb, shared, a_only, b_only, sets, p):
                back = {b: a for a, b in corr.items()}
                want.add(" ".join(sorted("T%d=%s" % (t, "T%d" % corr[t] if t in corr else
                                                     "T%d" % back[t] if t in back else "?")
                                         for t in a_only + b_only)))
            got = set()
            block = re.search(r"maximize consensus nodes: \n((?:    .*\n)*)", out)
            for line in (block.group(1).splitlines() if block else []):
                entries = []
                for a, b in re.findall(r"(\S+) = (\S+?),", line):
                    entries.append("%s=%s" % (a, b))
                    if b != "?":
                        entries.append("%s=%s" % (b, a))
                got.add(" ".join(sorted(entries)))
            free = best_sets(ta, tb, shared, a_only, b_only, allowed_sets(a_only, b_only, []), p)
            changed = "changed by the clauses" if len(free) != len(want) or any(
                any(b not in sets[a] for a, b in corr.items()) for corr in free) else "as without"
            status = changed + ", as the enumeration" if got == want else "got %s, want %s" % (sorted(got), sorted(want))
            if got != want:
                bad = 1
            print("pair %s, penalty %d, %s: %d best; %s" % (k, p, text, len(want), status))
sys.exit(bad)
PY
