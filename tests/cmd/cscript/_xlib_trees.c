/* The tree and node functions on three trees of six taxa: 0 (t0 (t1 (t2 (t3 (t4 t5))))),
   1 ((t0 t1)(t2 t3)(t4 t5)) and 2 the bush; tree 3 is tree 1 without t5, stored by settree. */
#include "library_x.h"
int v[64], w[64];
/* The figure after "listsize" is the n passed in, not the library's own listsize. With n = 0 only
   the label and the figure appear. */
void show(char *what, int n, int *list) {
  int i;
  printf("%s ->", what);
  for (i = 0; i < n; i++) printf(" %d", list[i]);
  printf(" (listsize %d)\n", n);
}
int main() {
  int t, n, i;
  char bytes[64];
  for (t = 0; t < 3; t++)
    printf("tree %d: tsize %d nnodes %d Nnodes %d tnodes %d anc(root) %d\n", t, tsize(t), nnodes(t),
           Nnodes(t), tnodes(t), anc(t, 6));
  /* tree 3: tree 1 with t5 left out (its node 9 then has one descendant: t4 goes to the root) */
  n = gettree(v, 1);
  printf("gettree(v, 1) = %d\n", n);
  /* v gives the ancestor of each node: 0 takes t5 out, and t4 is hung directly on the root, node
     6. */
  v[5] = 0; v[4] = 6;
  /* All 64 entries are copied, so that v can be read over again while w holds the edited tree. */
  for (i = 0; i < 64; i++) w[i] = v[i];
  /* With node 9 gone the last node is 8; the root's own entry becomes 9, one past it. */
  w[6] = 9;
  /* eqtrees(1, 3) sits in the same argument list as the settree that makes tree 3, so it relies on
     arguments being evaluated from left to right. */
  printf("settree = %d, eqtrees(1,3) %d\n", settree(w), eqtrees(1, 3));
  n = gettree(v);
  show("tree 3 as stored", n, v);
  printf("Ntrees %g ntrees %g; ", Ntrees, ntrees);
  gettree(v, 0);
  printf("settree(gettree(0)) = %d, eqtrees(0,4) %d, Ntrees %g ntrees %g\n", settree(v), eqtrees(0, 4),
         Ntrees, ntrees);
  /* Of the nodes asked about, t5 and node 9 were taken out of tree 3, t4 was kept, and -1 is no
     node at all. */
  printf("tree 3: tsize %d isintree(3,5) %d isintree(3,4) %d isintree(3,9) %d isintree(3,-1) %d\n",
         tsize(3), isintree(3, 5), isintree(3, 4), isintree(3, 9), isintree(3, -1));
  printf("anc(0,5) %d anc(0,10) %d firstdes(0,6) %d firstdes(0,10) %d firstdes(0,2) %d\n",
         anc(0, 5), anc(0, 10), firstdes(0, 6), firstdes(0, 10), firstdes(0, 2));
  printf("sister(0,4) %d sister(0,5) %d sister(0,5,1) %d sister(0,4,1) %d sister(0,6) %d\n",
         sister(0, 4), sister(0, 5), sister(0, 5, 1), sister(0, 4, 1), sister(0, 6));
  printf("sister(1,7) %d sister(1,8) %d sister(1,9) %d sister(1,1) %d\n",
         sister(1, 7), sister(1, 8), sister(1, 9), sister(1, 1));
  printf("nodfork: (0,6) %d (1,6) %d (2,6) %d (0,3) %d; numdes: (0,8) %d (1,6) %d (0,3) %d\n",
         nodfork(0, 6), nodfork(1, 6), nodfork(2, 6), nodfork(0, 3), numdes(0, 8), numdes(1, 6), numdes(0, 3));
  printf("getarep: (0,6) %d (0,9) %d (1,8) %d (2,6) %d (0,4) %d\n",
         getarep(0, 6), getarep(0, 9), getarep(1, 8), getarep(2, 6), getarep(0, 4));
  printf("isanc: (0,3,3) %d (0,6,3) %d (0,6,6) %d (0,3,6) %d (0,8,4) %d (0,9,7) %d (1,7,3) %d\n",
         isanc(0, 3, 3), isanc(0, 6, 3), isanc(0, 6, 6), isanc(0, 3, 6), isanc(0, 8, 4), isanc(0, 9, 7), isanc(1, 7, 3));
  printf("distnode: (0,4,5) %d (0,5,10) %d (0,0,5) %d (1,0,5) %d (0,3,3) %d\n",
         distnode(0, 4, 5), distnode(0, 5, 10), distnode(0, 0, 5), distnode(1, 0, 5), distnode(0, 3, 3));
  printf("eqtrees(0,0) %d eqtrees(0,1) %d mono(0) %d\n", eqtrees(0, 0), eqtrees(0, 1), mono(0));
  printf("numclads: %g %g %g %g %g %.6g\n", numclads(-2), numclads(3), numclads(4), numclads(5),
         numclads(10), numclads(150));
  /* node lists */
  n = grouplist(v, 0, 8); show("grouplist(0,8)", n, v);
  /* Tree 3 has no t5, so its root stands for the five taxa t0 to t4. */
  n = grouplist(v, 3, 6); show("grouplist(3,root)", n, v);
  n = grouplist(v, 0, 2); show("grouplist(0,2)", n, v);
  n = deslist(v, 1, 6); show("deslist(1,root)", n, v);
  n = deslist(v, 0, 10); show("deslist(0,10)", n, v);
  n = deslist(v, 0, 1); show("deslist(0,1)", n, v);
  n = uplist(v, 1); show("uplist(1)", n, v);
  n = uplist(v, 2); show("uplist(bush)", n, v);
  n = uplist(v, 1, 6, 1); show("uplist(1,root,1)", n, v);
  n = uplist(v, 0, 8, 0); show("uplist(0,8,0)", n, v);
  n = uplist(v, 0, 8, -1); show("uplist(0,8,-1)", n, v);
  n = downlist(v, 1); show("downlist(1)", n, v);
  n = downlist(v, 0, 8); show("downlist(0,8)", n, v);
  n = repspoly(v, 1, 6); show("repspoly(1,root)", n, v);
  n = repspoly(v, 2, 6); show("repspoly(bush)", n, v);
  n = repspoly(v, 0, 7); show("repspoly(0,7)", n, v);
  n = repspoly(v, 0, 3); show("repspoly(0,3)", n, v);
  /* Any number of nodes can follow the tree: three in the call with 2, 9 and 5, and the same node
     twice in the last. */
  printf("comnod: (0,4,5) %d (1,0,3) %d (0,2,9,5) %d (1,8,8) %d\n", comnod(0, 4, 5), comnod(1, 0, 3),
         comnod(0, 2, 9, 5), comnod(1, 8, 8));
  /* bytes is a local array without an initialiser, so every flag has to be cleared before the
     first use. */
  for (i = 0; i < 64; i++) bytes[i] = 0;
  printf("comnod(0, no byte) %d", comnod(0, bytes));
  bytes[3] = 1; printf(", one byte %d", comnod(0, bytes));
  /* The flag of node 3 is still set from the call before, which makes three. Index 10 is past the
     six taxa, so flags can name internal nodes too. */
  bytes[10] = 1; bytes[2] = 1; printf(", three %d\n", comnod(0, bytes));
  /* In tree 1 t0 and t1 form a group, and naming one of them twice leaves the set the same; t2
     comes from another pair. In tree 0 the set t3, t5 lacks t4, which lies in the smallest group
     holding both. */
  printf("ismono: (1,0,1) %d (1,0,1,2) %d (1,1,0,1) %d (0,4,5,3) %d (0,3,5) %d (1,0,1,0) %d (1,4,4) %d\n",
         ismono(1, 0, 1), ismono(1, 0, 1, 2), ismono(1, 1, 0, 1), ismono(0, 4, 5, 3), ismono(0, 3, 5), ismono(1, 0, 1, 0), ismono(1, 4, 4));
  /* Clears the flags 2, 3 and 10 left by comnod, which would otherwise join the set tested here. */
  for (i = 0; i < 64; i++) bytes[i] = 0;
  printf("ismono(list): none %d", ismono(1, bytes));
  bytes[2] = bytes[3] = 1; printf(", t2 t3 %d", ismono(1, bytes));
  bytes[4] = 1; printf(", t2 t3 t4 %d\n", ismono(1, bytes));
  /* From here v is a list of flags by taxon, no longer a node list; only the entries of the six
     taxa are set. */
  for (i = 0; i < 6; i++) v[i] = 0;
  /* 11 entries cover tree 0, six taxa and five internal nodes. Tree 1 has four internal nodes, so
     its calls below show 10. */
  withonly(0, v, w); show("withonly(0, none)", 11, w);
  for (i = 0; i < 6; i++) v[i] = 1;
  withsome(0, v, w); show("withsome(0, all)", 11, w);
  /* The labels below name t2-t5, so the negative flag of t1 is expected to count as left out, just
     like the 0 of t0. */
  v[0] = 0; v[1] = -3;
  withonly(0, v, w); show("withonly(0, t2-t5)", 11, w);
  withonly(1, v, w); show("withonly(1, t2-t5)", 10, w);
  /* The comparison gives 1 for t3 and 0 for the rest, which also overwrites the -3. */
  for (i = 0; i < 6; i++) v[i] = i == 3;
  withsome(1, v, w); show("withsome(1, t3)", 10, w);
  return 0;
}
