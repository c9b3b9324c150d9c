# "treeparts[N T]": the number of sectors an exclusive-sector division of tree T into N chunks
# makes (chunks of half the taxa or more are not sectors; "chkroot" adds a chunk for the top of
# the tree), the same twice from one seed; then its refusals: fewer than 2 or more than 64
# chunks, chunks of fewer than 10 taxa, a tree not in memory, a negative tree number.
start="log stdout; macro=; proc _xss100.dat; rseed 1; mult=wagner rep 2 hold 2 keepall; var: a b c;"
"$ZEM" bground "$start set a treeparts[2 0]; set b treeparts[3 1]; set c treeparts[10 0];
quote parts 'a' 'b' 'c'; set a treeparts[4 0]; set b treeparts[8 1]; set c treeparts[4 0];
quote parts 'a' 'b' 'c'; sectsch: xss chkroot; set a treeparts[8 0]; quote with the root chunk 'a';
zzz;" </dev/null | sed -n '/^parts\|^with/p'
echo "status ${PIPESTATUS[0]}"
cases=(
  'set a treeparts[1 0];'
  'set a treeparts[65 0];'
  'set a treeparts[11 0];'
  'set a treeparts[4 2];'
  'set a treeparts[4 -1];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "$start $c quote not reached; zzz;" </dev/null | sed -n '/chunks\|parts\|Tree number\|tree number/p'
    echo "status ${PIPESTATUS[0]}"
done
