#!/usr/bin/python3
# Taxon-matching oracle: pairs of random rooted trees on 6 to 9 taxa, each with one to three
# taxa the other lacks (taxon T0, the outgroup, always in both). For every admissible
# correspondence (each taxon of the first tree only paired with at most one of the second
# tree only), with penalties 0 and 1 per unmatched taxon of the first tree, the score is the
# number of nodes (root included) of the strict consensus of the two trees once the matched
# taxa are identified and the unmatched ones pruned, less the penalties; correspondences that
# leave fewer than 4 taxa are not scored. The consensus node counts come from R's ape
# (consensus with p = 1, rooted), checked here against a count of the clades both trees share.
# Writes tests/cmd/taxonomy/match_k.tnt (the matrix and the two trees) and match_k.tsv:
#   best <P> <score>                       the best score with penalty P
#   set <P> <a=b|a=? ...>                  one best correspondence (sorted entries)
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_matchtax_oracle.py
import itertools
import random
import subprocess

OUT = "tests/cmd/taxonomy"
rng = random.Random(20261215)


def random_tree(taxa):
    parts = list(taxa)
    rng.shuffle(parts)
    while len(parts) > 2:
        i, j = sorted(rng.sample(range(len(parts)), 2))
        joined = (parts[i], parts[j])
        parts = [p for k, p in enumerate(parts) if k not in (i, j)] + [joined]
    return tuple(parts)


def leaves(node):
    if isinstance(node, int):
        return [node]
    return [x for c in node for x in leaves(c)]


def relabel(node, mapping, keep):
    if isinstance(node, int):
        return mapping.get(node, node) if node in keep else None
    kids = [k for k in (relabel(c, mapping, keep) for c in node) if k is not None]
    if not kids:
        return None
    return kids[0] if len(kids) == 1 else tuple(kids)


def clades(node, out):
    if isinstance(node, int):
        return frozenset([node])
    s = frozenset().union(*[clades(c, out) for c in node])
    out.add(s)
    return s


def newick(node, names):
    if isinstance(node, int):
        return names[node]
    return "(" + ",".join(newick(c, names) for c in node) + ")"


def consensus_nodes_py(a, b):
    ca, cb = set(), set()
    clades(a, ca)
    clades(b, cb)
    return len(ca & cb)  # the root's clade is in both


def correspondences(a_only, b_only):
    """Every partial matching of a_only into b_only, as dicts a -> b."""
    result = []
    def walk(i, used, cur):
        if i == len(a_only):
            result.append(dict(cur))
            return
        a = a_only[i]
        for b in b_only:
            if b not in used:
                cur[a] = b
                walk(i + 1, used | {b}, cur)
                del cur[a]
        walk(i + 1, used, cur)
    walk(0, frozenset(), {})
    return result


def make_pair(k, n):
    names = ["T%d" % t for t in range(n)]
    taxa = list(range(n))
    rest = taxa[1:]
    rng.shuffle(rest)
    na = rng.randint(1, 2)
    nb = rng.randint(1, max(1, min(3, n - 4 - na)))
    a_only = sorted(rest[:na])
    b_only = sorted(rest[na:na + nb])
    shared = [t for t in taxa if t not in a_only and t not in b_only]
    # The second tree is mostly the first with its own taxa in place of the first's.
    ta = random_tree(shared + a_only)
    swap = dict(zip(a_only, b_only))
    tb = relabel(ta, swap, set(shared) | set(swap))
    if rng.random() < 0.5:
        tb = random_tree(shared + b_only)
    present_b = set(leaves(tb))
    for b in b_only:
        if b not in present_b:
            tb = (tb, b) if rng.random() < 0.5 else ((tb[0], b), tb[1])
    cases = []
    for corr in correspondences(a_only, b_only):
        keep_a = set(shared) | set(corr)
        back = {b: a for a, b in corr.items()}
        keep_b = set(shared) | set(corr.values())
        pa = relabel(ta, {}, keep_a)
        pb = relabel(tb, back, keep_b)
        if len(shared) + 2 * len(corr) < 4 or len(keep_a) < 4:
            continue
        cases.append((corr, pa, pb))
    return names, a_only, b_only, ta, tb, cases


def main():
    pairs = [make_pair(k, n) for k, n in enumerate([6, 7, 7, 8, 8, 9], start=1)]
    # R's consensus node counts for every scored correspondence, in one run.
    lines = []
    for names, _, _, _, _, cases in pairs:
        for corr, pa, pb in cases:
            lines.append(newick(pa, names) + ";" + newick(pb, names) + ";")
    script = """
suppressMessages(library(ape))
con <- file("stdin"); lines <- readLines(con); close(con)
for (l in lines) {
    parts <- strsplit(l, ";")[[1]]
    a <- read.tree(text = paste0(parts[1], ";")); b <- read.tree(text = paste0(parts[2], ";"))
    b <- keep.tip(b, a$tip.label)
    cons <- consensus(a, b, p = 1, rooted = TRUE)
    cat(cons$Nnode, "\\n")
}
"""
    r = subprocess.run(["Rscript", "-e", script], input="\n".join(lines) + "\n",
                       capture_output=True, text=True, check=True)
    counts = [int(x) for x in r.stdout.split()]
    at = 0
    for k, (names, a_only, b_only, ta, tb, cases) in enumerate(pairs, start=1):
        scored = []
        for corr, pa, pb in cases:
            nodes = counts[at]
            at += 1
            assert nodes == consensus_nodes_py(pa, pb), (k, corr)
            scored.append((corr, nodes))
        n = len(names)
        with open("%s/match_%d.tnt" % (OUT, k), "w") as f:
            f.write("xread\n'matchtax oracle pair %d'\n1 %d\n" % (k, n))
            for t in range(n):
                f.write("%s %d\n" % (names[t], t % 2))
            f.write(";\ntread\n%s *\n%s;\nproc/;\n" % (newick(ta, names).replace(",", " "),
                                                       newick(tb, names).replace(",", " ")))
        with open("%s/match_%d.tsv" % (OUT, k), "w") as f:
            for p in (0, 1):
                best = max(nodes - p * (len(a_only) - len(corr)) for corr, nodes in scored)
                f.write("best %d %d\n" % (p, best))
                for corr, nodes in scored:
                    if nodes - p * (len(a_only) - len(corr)) != best:
                        continue
                    entries = []
                    for t in a_only + b_only:
                        partner = corr.get(t)
                        if partner is None:
                            partner = next((a for a, b in corr.items() if b == t), None)
                        entries.append("%s=%s" % (names[t], names[partner] if partner is not None
                                                   else "?"))
                    f.write("set %d %s\n" % (p, " ".join(sorted(entries))))


if __name__ == "__main__":
    main()
