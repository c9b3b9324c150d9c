# "alltrees *" against phangorn (tests/oracle/shapes_<n>.txt, made by
# tests/oracle/make_shapes.R): for 5 to 8 taxa, the trees stored, with taxon 0 taken off, are
# the distinct rooted shapes of the other taxa, each once.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
for n in 5 6 7 8; do
    "$ZEM" bground "log stdout; xread / 2 $n; hold 500; alltrees *; tsave *s$n.tre; save; tsave/; zzz;" \
        </dev/null >/dev/null 2>&1
    /usr/bin/python3 - "s$n.tre" "$CMD_TESTS/dcomp" >got.txt <<'PY'
import sys
sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, sys.argv[2])
from _tree_file import read_trees
def shape(node):
    if isinstance(node, int):
        return "x"
    return "(" + ",".join(sorted(shape(k) for k in node)) + ")"
for root in read_trees(sys.argv[1]):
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
