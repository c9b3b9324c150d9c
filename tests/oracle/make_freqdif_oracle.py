#!/usr/bin/python3
# Frequency-difference, GC and combinable-component oracle: DendroPy reads the tree sets of
# make_majority_oracle.R (majority_<k>.tre) and of the searches (search_consensus_<case>.tre),
# and a brute force over the clades of all trees follows the definitions. Writes, for every
# set, freqdif_<name>.exp:
#   trees N
#   fd VALUE TAXA...       every clade of every tree: the trees holding it less the most trees
#                          holding one clade that contradicts it (shares a taxon, and each has
#                          a taxon the other lacks)
#   gc VALUE TAXA...       every clade of the first tree, the same among the other trees only
#   comcomp COUNT TAXA...  every clade that no clade of any tree contradicts, with the trees
#                          holding it
# TAXA are ZEM's taxon numbers (t<k> is k, a search tree's taxon k is k - 1); trees are taken
# as rooted, and a clade is the set of tips below an internal node other than the root.
# Run from the repository's top folder:  /usr/bin/python3 tests/oracle/make_freqdif_oracle.py
import glob
import os
import re
import sys

import dendropy

OUT = "tests/oracle"


def zem_number(label):
    m = re.fullmatch(r"t(\d+)", label)
    return int(m.group(1)) if m else int(label) - 1


def clades_of(tree):
    """The clades of a rooted tree as frozensets of ZEM taxon numbers."""
    below = {}
    for node in tree.postorder_node_iter():
        if node.is_leaf():
            below[node] = frozenset([zem_number(node.taxon.label)])
        else:
            below[node] = frozenset().union(*(below[c] for c in node.child_nodes()))
    everything = below[tree.seed_node]
    return {below[n] for n in tree.postorder_node_iter()
            if not n.is_leaf() and n is not tree.seed_node and 2 <= len(below[n]) < len(everything)}


def contradict(a, b):
    return bool(a & b) and bool(a - b) and bool(b - a)


def counts_of(sets):
    counts = {}
    for s in sets:
        for c in s:
            counts[c] = counts.get(c, 0) + 1
    return counts


def differences(clades, counts):
    """Each clade's count less the largest count of a clade contradicting it."""
    out = {}
    for c in clades:
        worst = max((counts[d] for d in counts if contradict(c, d)), default=0)
        out[c] = counts.get(c, 0) - worst
    return out


def line(word, value, clade):
    return "%s %d %s" % (word, value, " ".join(str(t) for t in sorted(clade)))


def write(name, path):
    trees = dendropy.TreeList.get(path=path, schema="newick", preserve_underscores=True,
                                  rooting="force-rooted")
    sets = [clades_of(t) for t in trees]
    counts = counts_of(sets)
    lines = ["trees %d" % len(sets)]
    for c, v in sorted(differences(counts.keys(), counts).items(), key=lambda kv: sorted(kv[0])):
        lines.append(line("fd", v, c))
    others = counts_of(sets[1:])
    for c, v in sorted(differences(sets[0], others).items(), key=lambda kv: sorted(kv[0])):
        lines.append(line("gc", v, c))
    for c in sorted(counts, key=sorted):
        if not any(contradict(c, d) for d in counts):
            lines.append(line("comcomp", counts[c], c))
    with open(os.path.join(OUT, "freqdif_%s.exp" % name), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    for path in sorted(glob.glob(os.path.join(OUT, "majority_*.tre"))):
        write(re.search(r"majority_(.+)\.tre$", path).group(1), path)
    for path in sorted(glob.glob(os.path.join(OUT, "search_consensus_*.tre"))):
        write(re.search(r"search_consensus_(.+)\.tre$", path).group(1), path)


if __name__ == "__main__":
    sys.exit(main())
