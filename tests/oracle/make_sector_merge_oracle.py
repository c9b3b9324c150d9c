#!/usr/bin/python3
"""The merges of best sector trees into a base tree, worked out from clade sets with DendroPy.

Each case has a base tree and one or more best sector trees of 8 taxa (named 0 to 7): in a
best sector tree the sector's clade hangs from the root, every other internal node collapsed
into the root (or the root has two children: the sector is the whole tree), and a node of
three or more children inside the sector is a clade that stood as one terminal of the sector.
Merging replaces the base's clade of the sector by the sector's resolution; a polytomy that is
a clade of the base takes the base's resolution, any other stays a polytomy; a sector that is
no clade of the base leaves the base. Repeated sector trees are merged one after another. The
merged tree is written in rooted Newick; the C++ test (SectorMergeOracle) merges the same
trees with merge_sector_tree and requires a rooted Robinson-Foulds distance of 0.

Run from the repository's top folder: /usr/bin/python3 tests/oracle/make_sector_merge_oracle.py
(writes tests/oracle/sector_merge.tsv).
"""
import os
import dendropy

TAXA = [str(i) for i in range(8)]
NS = dendropy.TaxonNamespace(TAXA)

CASES = [
    ("whole_tree_sector", "((((0,1),2),3),(((4,5),6),7));", ["((0,1,2,3),((4,5),(6,7)));"]),
    ("polytomy_no_clade", "((((0,1),2),3),(((4,5),6),7));", ["((4,6,7),(((0,1),2),(3,5)));"]),
    ("polytomy_same_size_other_taxa", "((((0,1),2),3),(((4,5),6),7));",
     ["((0,1,5),(2,(3,(4,(6,7)))));"]),
    ("repeated_merge", "((((0,1),2),3),(((4,5),6),7));",
     ["(4,5,6,7,((0,3),(1,2)));", "(4,5,6,7,((0,3),(1,2)));"]),
    ("two_disjoint_sectors", "((((0,1),2),3),(((4,5),6),7));",
     ["(4,5,6,7,((0,3),(1,2)));", "(0,1,2,3,(4,(5,(6,7))));"]),
    ("border_clade_kept", "((((0,1),2),3),(4,5,6,7));", ["(4,5,6,7,((0,1,2),3));"]),
    ("sector_no_clade_of_base", "((((0,1),2),3),(((4,5),6),7));", ["(0,1,2,3,6,((4,5),7));"]),
]


def read(newick):
    return dendropy.Tree.get(data=newick, schema="newick", taxon_namespace=NS, rooting="force-rooted")


def clade_of(node):
    return frozenset(leaf.taxon.label for leaf in node.leaf_iter())


def clades(tree):
    """The clades of the internal nodes but the root."""
    return {clade_of(n) for n in tree.preorder_internal_node_iter() if n is not tree.seed_node}


def merge(base_clades, sector):
    root = sector.seed_node
    kids = root.child_nodes()
    if len(kids) == 2:
        start = root
    else:
        inner = [k for k in kids if not k.is_leaf()]
        if not inner:
            return set(base_clades)
        start = inner[0]
    whole = frozenset(TAXA)
    sect = clade_of(start)
    if sect != whole and sect not in base_clades:
        return set(base_clades)
    inside = set()
    todo = [start]
    while todo:
        node = todo.pop()
        for kid in node.child_nodes():
            if kid.is_leaf():
                continue
            c = clade_of(kid)
            inside.add(c)
            if len(kid.child_nodes()) >= 3:
                if c in base_clades:
                    inside |= {b for b in base_clades if b < c}
            else:
                todo.append(kid)
    out = {b for b in base_clades if not b <= sect}
    if sect != whole:
        out.add(sect)
    return out | inside


def tree_of(clade_set):
    """A rooted tree with exactly these (nested or disjoint) clades, in Newick."""
    def build(members):
        subs = [c for c in clade_set if c < members]
        tops = [c for c in subs if not any(c < d for d in subs)]
        covered = set().union(*tops) if tops else set()
        parts = [build(c) for c in sorted(tops, key=lambda c: min(int(x) for x in c))]
        parts += sorted((x for x in members if x not in covered), key=int)
        parts.sort(key=lambda p: int(p) if p.isdigit() else min(int(x) for x in p if x.isdigit()))
        return "(" + ",".join(parts) + ")"
    return build(frozenset(TAXA)) + ";"


def rooted_rf(a, b):
    ta, tb = read(a), read(b)
    return len(clades(ta) ^ clades(tb))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = []
    for name, base, sectors in CASES:
        current = clades(read(base))
        for s in sectors:
            current = merge(current, read(s))
        expected = tree_of(current)
        # The Newick written holds exactly the clades worked out (read back by DendroPy).
        assert clades(read(expected)) == current, name
        assert rooted_rf(expected, tree_of(current)) == 0
        rows.append("\t".join([name, base, " ".join(sectors), expected]))
    with open(os.path.join(here, "sector_merge.tsv"), "w") as f:
        f.write("# case\tbase\tsector trees merged in turn\tmerged tree (from make_sector_merge_oracle.py)\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
