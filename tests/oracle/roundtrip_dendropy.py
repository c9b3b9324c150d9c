#!/usr/bin/python3
# DendroPy as an independent reader of the files that ZEM exports. Prints what DendroPy reads,
# in one plain form, so that a test can compare the reading of an exported file with the
# reading of the file ZEM read in the first place (or with an expected listing):
#
#   roundtrip_dendropy.py matrix FILE SCHEMA KIND [numbers]
#       one line per taxon: the name, a tab, the cells separated by blanks. A cell is "?"
#       (missing), one state symbol, or "{...}" with the symbols of a set in a fixed order.
#       KIND is dna, protein or standard. With "numbers", protein letters are written as the
#       state numbers ZEM gives them (A C D E F G H I K L M N P Q R S T V W Y U, then the gap,
#       as 0-9 and A-L). X is written "?" and so is "-" in standard data (ZEM reads them so).
#       In a standard FASTA file "-" is kept as it is, since ZEM writes no gap in standard data.
#   roundtrip_dendropy.py trees FILE SCHEMA [NAMES]
#       one line per tree: its splits (unrooted, trivial ones left out), each the sorted names
#       of the side without the first name in sort order, joined by ","; splits separated by
#       " | " and sorted. With NAMES (a file of one name a line), a terminal labelled k is the
#       name on line k.
#   roundtrip_dendropy.py tags FILE SCHEMA [NAMES]
#       the labels and branch lengths of every tree: one line per node, sorted, "SIDE | LABEL
#       | LENGTH" with SIDE a terminal's name, the side of an inner node's split as above, or
#       "(root)"; "-" for no label or no length (lengths written with "%g"). NAMES as above.
#
#   roundtrip_dendropy.py batch
#       reads jobs from the standard input, one a line: an output file and the words of one
#       of the forms above ("OUT matrix FILE SCHEMA KIND [numbers]"); each listing goes to
#       its file (one start of Python for many files).
#
# Names are taken as written (underscores kept). Exit status 77 when DendroPy is missing.
import sys

try:
    import dendropy
except ImportError:
    print("DendroPy is not installed")
    sys.exit(77)

PROTEIN = "ACDEFGHIKLMNPQRSTVWYU-"
NUMBERS = "0123456789ABCDEFGHIJKL"
DNA_ORDER = "AGCT-"


def cell_text(state, kind, numbers, keep_gaps=False):
    if state.symbol == "?":
        return "?"
    if kind == "protein" and state.symbol.upper() == "X":
        return "?"
    if kind == "standard" and state.symbol == "-":
        return "-" if keep_gaps else "?"
    symbols = sorted(s.symbol.upper() for s in state.fundamental_states)
    if kind == "dna":
        symbols.sort(key=DNA_ORDER.index)
    if kind == "protein" and numbers:
        symbols = sorted((NUMBERS[PROTEIN.index(s)] for s in symbols), key=NUMBERS.index)
    elif kind == "standard":
        symbols.sort(key=lambda s: (len(s), s))
    if len(symbols) == 1:
        return symbols[0]
    return "{" + "".join(symbols) + "}"


def list_matrix(path, schema, kind, numbers, out):
    cls = {
        "dna": dendropy.DnaCharacterMatrix,
        "protein": dendropy.ProteinCharacterMatrix,
        "standard": dendropy.StandardCharacterMatrix,
    }[kind]
    options = {"preserve_underscores": True} if schema != "fasta" else {}
    m = cls.get(path=path, schema=schema, **options)
    keep_gaps = schema == "fasta" and kind == "standard"
    for taxon in m.taxon_namespace:
        cells = [cell_text(s, kind, numbers, keep_gaps) for s in m[taxon]]
        out.write(taxon.label + "\t" + " ".join(cells) + "\n")


def read_trees(path, schema, names_file):
    trees = dendropy.TreeList.get(path=path, schema=schema, preserve_underscores=True)
    if names_file:
        with open(names_file) as f:
            names = f.read().splitlines()
        for taxon in trees.taxon_namespace:
            taxon.label = names[int(taxon.label) - 1]
    return trees


def list_trees(path, schema, out, names_file=None):
    for tree in read_trees(path, schema, names_file):
        names = sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())
        first = names[0]
        splits = set()
        for node in tree.postorder_internal_node_iter():
            below = {leaf.taxon.label for leaf in node.leaf_iter()}
            side = below if first not in below else set(names) - below
            if 2 <= len(side) <= len(names) - 2:
                splits.add(",".join(sorted(side)))
        out.write(" | ".join(sorted(splits)) + "\n")


def list_tags(path, schema, out, names_file=None):
    for tree in read_trees(path, schema, names_file):
        names = sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())
        rows = []
        for node in tree.preorder_node_iter():
            length = "-" if node.edge.length is None else "%g" % node.edge.length
            label = node.label if node.label else "-"
            if node is tree.seed_node:
                rows.append("(root) | %s | -" % label)
            elif node.is_leaf():
                rows.append("%s | - | %s" % (node.taxon.label, length))
            else:
                below = {leaf.taxon.label for leaf in node.leaf_iter()}
                side = below if names[0] not in below else set(names) - below
                rows.append("%s | %s | %s" % (",".join(sorted(side)), label, length))
        out.write("\n".join(sorted(rows)) + "\n")


def run(words, out):
    if len(words) >= 4 and words[0] == "matrix":
        list_matrix(words[1], words[2], words[3], len(words) > 4 and words[4] == "numbers", out)
    elif len(words) in (3, 4) and words[0] == "trees":
        list_trees(words[1], words[2], out, words[3] if len(words) == 4 else None)
    elif len(words) in (3, 4) and words[0] == "tags":
        list_tags(words[1], words[2], out, words[3] if len(words) == 4 else None)
    else:
        sys.exit("usage: roundtrip_dendropy.py matrix FILE SCHEMA KIND [numbers] | "
                 "trees FILE SCHEMA [NAMES] | tags FILE SCHEMA [NAMES] | batch")


def main(argv):
    if argv[1:] == ["batch"]:
        for line in sys.stdin:
            words = line.split()
            if words:
                with open(words[0], "w") as out:
                    run(words[1:], out)
    else:
        run(argv[1:], sys.stdout)


main(sys.argv)
