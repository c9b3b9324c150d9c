# The named expressions of trees, nodes and tree groups on three stored trees of five taxa
# (tree 0 and tree 2 equal, tree 1 with a polytomy): a table of values, then the refusals,
# each ending the background run.
setup="mxram 50; proc $CMD_TESTS/macro/_named_five.run; macro=; var: v; tgroup =0 (Abc) 1;"
values=(
  'ntrees' 'root' 'root - ntax' 'tsize[1]' 'tnodes[0]' 'tnodes[1]' 'nnodes[1]'
  'anc[0 5]' 'anc[0 0]' 'anc[1 4]'
  'isanc[0 5 3]' 'isanc[0 5 5]' 'isanc[0 6 2]' 'isanc[0 8 1]' 'isanc[0 3 3]' 'isanc[0 7 6]'
  'sister[0 5]' 'sister[0 0]' 'sister[0 6]' 'sister[0 3]' 'sister[0 4]' 'sister[1 4]'
  'sister[1 2]' 'nodfork[1 5]' 'nodfork[1 6]' 'nodfork[0 8]' 'nodfork[0 2]' 'numdes[0 6]'
  'numdes[0 2]' 'firstdes[0 5]' 'firstdes[0 2]' 'getarep[0 6]' 'getarep[0 3]'
  'comnod[0 C E]' 'comnod[0 A]' 'comnod[0 2 8]' 'comnod[0 ]' 'ismono[0 C D E]'
  'ismono[0 A B]' 'ismono[1 C D]' 'ismono[1 C D E]' 'ismono[0 ]'
  'distnode[0 0 4]' 'distnode[0 3 4]' 'distnode[0 5 5]' 'isintree[0 4]' 'isintree[1 8]'
  'isintree[1 6]' 'eqtrees[0 2]' 'eqtrees[0 1]' 'eqtrees[1 1]' 'isdup[0]' 'isdup[1]'
  'vtrees' 'invault[0]' 'treesingp[0]' 'treesingp[Abc]' 'isintgroup[0 1]' 'isintgroup[0 2]'
  'havetgp[ab]' 'havetgp[ABC]' 'havetgp[abd]' 'mono[0]' 'maxcfork'
  'numclads[3]' 'numclads[4]' 'numclads[5]' 'numclads[10]' 'numclads[0]' 'ttags'
  'ttagwid[0]' 'ttaghei[0]'
)
body=""
for e in "${values[@]}"; do body="$body set v $e; quote $e = 'v';"; done
"$ZEM" bground "log /dev/null; $setup log stdout; $body zzz;" </dev/null
echo "status $?"
# Tags, a vault and constraints.
"$ZEM" bground "log /dev/null; $setup hold 10/5; tvault > 1; force = (A B C (D E)); ttags =;
  tread (A (B (C (D E)=ab\\cdef )=(x)/{1}z\\{2}y\\uvw )); log stdout;
  set v invault[1]; quote invault[1] = 'v'; set v invault[0]; quote invault[0] = 'v';
  set v vtrees; quote vtrees = 'v'; set v maxcfork; quote maxcfork = 'v';
  set v mono[0]; quote mono[0] = 'v'; set v mono[1]; quote mono[1] = 'v';
  set v ttags; quote ttags = 'v'; set v ttagwid[8]; quote ttagwid[8] = 'v';
  set v ttaghei[8]; quote ttaghei[8] = 'v'; set v ttagwid[7]; quote ttagwid[7] = 'v';
  set v ttaghei[7]; quote ttaghei[7] = 'v'; set v ttaghei[6]; quote ttaghei[6] = 'v';
  set v ttagwid[99]; quote ttagwid[99] = 'v'; zzz;" </dev/null
echo "status $?"
# Without a vault "invault" gives -1 and the expression goes on after its brackets.
"$ZEM" bground "log /dev/null; $setup log stdout; set v invault[7] + 2; quote 'v'; zzz;" </dev/null
# With "travtree +" the descendants are read in the order of the drawing (A above the group of
# the other four), and with "travtree -" again in the order the tree is stored.
body=""
for e in 'firstdes[0 5]' 'sister[0 0]' 'sister[0 6]' 'getarep[0 5]' 'firstdes[1 5]' 'sister[1 1]'; do
    body="$body set v $e; quote $e = 'v';"
done
"$ZEM" bground "log /dev/null; $setup log stdout; travtree +; $body travtree -; $body zzz;" </dev/null
refusals=(
  'tsize[3]' 'tsize[-1]' 'anc[0 9]' 'anc[1 7]' 'anc[0 -1]' 'anc[0 1' 'isanc[0 1 10]'
  'sister[4 0]' 'firstdes[-1 5]' 'comnod[-1 A]' 'comnod[3 A]' 'ismono[0 Z]'
  'isintree[0 -2]' 'eqtrees[-1 0]' 'eqtrees[0 3]' 'isdup[3]' 'isintgroup[0 3]'
  'isintgroup[0 -1]' 'treesingp[nogroup]' 'havetgp[abc' 'mono[5]' 'numclads[151]'
  'ttaghei[-1]'
)
for e in "${refusals[@]}"; do
    echo "== $e"
    "$ZEM" bground "log /dev/null; $setup log stdout; set v $e; quote not reached; zzz;" </dev/null
    echo "status $?"
done
# A tree lacking taxa: "comnod" and "ismono" of the taxa it holds, then one it lacks, refused.
for e in 'comnod[3 A C]' 'ismono[3 A C]'; do
    echo "== $e on (B (C D))"
    "$ZEM" bground "log /dev/null; $setup tread (B (C D)); log stdout; set v comnod[3 C D];
      quote comnod[3 C D] = 'v'; set v ismono[3 B C D]; quote ismono[3 B C D] = 'v';
      set v $e; quote not reached; zzz;" </dev/null
    echo "status $?"
done
