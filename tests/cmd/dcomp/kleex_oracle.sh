# "kleex" against the heaviest cliques found apart (tests/oracle/cliques_<k>.tsv, made by
# tests/oracle/make_cliques.py): the groups of each tree saved, as splits of the taxa, are
# exactly those of one heaviest clique, and every such clique has its tree, once.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
for k in 1 2 3 4 5 6; do
    cp "$src/tests/oracle/cliques_$k.dat" .
    "$ZEM" bground "log stdout; proc cliques_$k.dat; kleex; tsave *k$k.tre; save; tsave/; zzz;" \
        </dev/null >/dev/null 2>&1
done
/usr/bin/python3 - "$src/tests/oracle" "$CMD_TESTS/dcomp" <<'PY'
import sys
sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, sys.argv[2])
from _tree_file import read_trees
def leaves(node, out):
    if isinstance(node, int):
        out.add(node)
    else:
        for kid in node:
            leaves(kid, out)
    return out
def splits(node, every, out):
    # The groups below the root, each as the side of its split without taxon 0.
    if isinstance(node, int):
        return out
    side = leaves(node, set())
    if 0 in side:
        side = every - side
    if 1 < len(side) < len(every) - 1:
        out.add(",".join(str(t) for t in sorted(side)))
    for kid in node:
        splits(kid, every, out)
    return out
for setno in range(1, 7):
    got = []
    for root in read_trees(f"k{setno}.tre"):
        every = leaves(root, set())
        found = set()
        for kid in root:
            splits(kid, every, found)
        got.append(" ".join(sorted(found)))
    got.sort()
    want = sorted(open(f"{sys.argv[1]}/cliques_{setno}.tsv").read().splitlines()[1:])
    if got == want:
        print(f"set {setno}: {len(got)} clique tree(s) match")
    else:
        print(f"set {setno} differs:\n want {want}\n got  {got}")
PY
