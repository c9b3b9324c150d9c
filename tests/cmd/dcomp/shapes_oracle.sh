# "alltrees *" against phangorn (tests/oracle/shapes_<n>.txt, made by
# tests/oracle/make_shapes.R): for 5 to 8 taxa, the trees stored, with taxon 0 taken off, are
# the distinct rooted shapes of the other taxa, each once.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
for n in 5 6 7 8; do
    "$ZEM" bground "log stdout; xread / 2 $n; hold 500; alltrees *; tsave *s$n.tre; save; tsave/; zzz;" \
        </dev/null >/dev/null 2>&1
    python3 - "s$n.tre" >got.txt <<'PY'
import sys
text = open(sys.argv[1]).read()
body = text.split("\n", 1)[1].rsplit("proc-;", 1)[0]
def parse(s, i):
    # Returns (node, next index): a node is a taxon number or a list of nodes.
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
def shape(node):
    if isinstance(node, int):
        return "x"
    return "(" + ",".join(sorted(shape(k) for k in node)) + ")"
for tree in body.replace(";", "*").split("*"):
    tree = tree.strip()
    if not tree:
        continue
    root, _ = parse(tree, 0)
    rest = [k for k in root if k != 0]
    print(shape(rest[0] if len(rest) == 1 else rest))
PY
    stored=$(wc -l <got.txt)
    if sort -u got.txt | cmp -s - "$src/tests/oracle/shapes_$n.txt"; then
        echo "$n taxa: $stored trees, the $(sort -u got.txt | wc -l) shapes of phangorn"
    else
        echo "$n taxa differ:"
        sort -u got.txt | diff "$src/tests/oracle/shapes_$n.txt" -
    fi
done
