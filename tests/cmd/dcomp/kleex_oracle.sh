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
python3 - "$src/tests/oracle" <<'PY'
import sys
for setno in range(1, 7):
    text = open(f"k{setno}.tre").read()
    body = text.split("\n", 1)[1].rsplit("proc-;", 1)[0]
    def parse(s, i):
        while s[i] == " ":
            i += 1
        if s[i] == "(":
            kids, i = [], i + 1
            while True:
                while s[i] == " ":
                    i += 1
                if s[i] == ")":
                    return kids, i + 1
                kid, i = parse(s, i)
                kids.append(kid)
        j = i
        while s[j].isdigit():
            j += 1
        return int(s[i:j]), j
    def leaves(node, out):
        if isinstance(node, int):
            out.add(node)
            return out
        for k in node:
            leaves(k, out)
        return out
    trees = []
    for tree in body.replace(";", "*").split("*"):
        tree = tree.strip()
        if not tree:
            continue
        root, _ = parse(tree, 0)
        every = leaves(root, set())
        splits = set()
        def walk(node):
            if isinstance(node, int):
                return
            side = leaves(node, set())
            if 0 in side:
                side = every - side
            if 1 < len(side) < len(every) - 1:
                splits.add(",".join(str(t) for t in sorted(side)))
            for k in node:
                walk(k)
        for k in root:
            walk(k)
        trees.append(" ".join(sorted(splits)))
    want = open(f"{sys.argv[1]}/cliques_{setno}.tsv").read().splitlines()[1:]
    got = sorted(trees)
    if got == sorted(want):
        print(f"set {setno}: {len(got)} clique tree(s) match")
    else:
        print(f"set {setno} differs:\n want {sorted(want)}\n got  {got}")
PY
