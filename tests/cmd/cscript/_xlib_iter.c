/* The iterators and their callbacks on tree 0 (t0 (t1 (t2 (t3 (t4 t5))))) and tree 1
   ((t0 t1)(t2 t3)(t4 t5)). */
#include "library_x.h"
/* list is filled by combine and read by the callbacks. stop_at and skip_at hold a node number for
   visit, but show and move compare stop_at with a count of calls; -1 switches either off. */
int list[16], calls, stop_at, skip_at, last;
/* The node is printed and counted before the tests, so a node that stops or skips still shows in
   the output. The stop is tested first and wins if both name the same node. */
int visit(int n) {
  printf(" %d", n);
  calls++;
  if (n == stop_at) return 0;
  if (n == skip_at) return 2;
  return 1;
}
void quiet(int n) { calls++; }
int inner(int n) { printf(" [%d]", n); return 1; }
/* The inner walk is fixed to tree 1, so the outer walk has to run on tree 1 too. Its result is
   dropped and 1 returned, which keeps the outer walk going. */
int nest(int n) {
  printf(" %d:", n);
  travtree("below", "inner", 1, n);
  return 1;
}
/* a void callback whose inner walk was stopped reads as 1 all the same */
int halt(int n) { return 0; }
void nest_void(int n) {
  printf(" %d:", n);
  travtree("des", "halt", 0, n);
}
/* A negative node or two means that the argument is left out of the call. two is tested first, so
   it needs a valid node with it. */
void walk(char *how, int t, int node, int two) {
  int r;
  printf("%s tree %d:", how, t);
  if (two >= 0) r = travtree(how, "visit", t, node, two);
  else if (node >= 0) r = travtree(how, "visit", t, node);
  else r = travtree(how, "visit", t);
  printf(" = %d\n", r);
}
/* Returns 0 at call number stop_at, counted from the last time calls was zeroed; callers that set
   stop_at must zero calls first. */
int show(int k) {
  int i;
  printf(" (");
  for (i = 0; i < k; i++) printf(i ? " %d" : "%d", list[i]);
  printf(")");
  calls++;
  return calls != stop_at;
}
/* Turns the combination 0 1 into 0 3 in the shared list, which shows how combine goes on after its
   list is changed under it. */
int bend(int k) {
  show(k);
  if (k == 2 && list[0] == 0 && list[1] == 1) list[1] = 3;
  return 1;
}
int pair[2];
int inner_perm(int k) { printf("[%d%d]", pair[0], pair[1]); return 1; }
/* The inner combine writes to pair, not list, so the arrangement of the outer one is not
   overwritten halfway. */
int outer_perm(int k) {
  printf(" (%d %d %d)", list[0], list[1], list[2]);
  combine(pair, "inner_perm", 2, -1);
  return 1;
}
int moves, keep_at, v[64], w[64];
/* Calls are numbered from 1 because moves goes up before the tests; 2 adopts the rearrangement, 0
   stops. */
int move(int clip, int root, int dest) {
  moves++;
  if (moves == keep_at) return 2;
  if (moves == stop_at) return 0;
  return 1;
}
int moved(int clip, int root, int dest) {
  int i, n = gettree(w, 0);
  printf(" %d(%d)>%d", clip, root, dest);
  return 1;
}
int main() {
  int i, n;
  double d;
  /* Globals start at 0, and a stop_at of 0 would end a walk at node 0. */
  stop_at = skip_at = -1;
  walk("up", 0, -1, -1);
  walk("up+", 1, -1, -1);
  walk("up-", 0, 8, -1);
  walk("up", 1, 8, -1);
  walk("up+", 0, 3, -1);
  skip_at = 8;
  walk("up", 0, -1, -1);
  walk("up+", 1, -1, -1);
  walk("down", 0, -1, -1);
  skip_at = -1;
  stop_at = 7;
  walk("up", 0, -1, -1);
  walk("down", 1, -1, -1);
  stop_at = -1;
  walk("down+", 0, 8, -1);
  walk("below", 0, 4, -1);
  walk("below", 0, 6, -1);
  walk("path", 0, 4, 5);
  walk("path", 1, 0, 5);
  walk("path", 0, 9, 9);
  walk("des", 1, 6, -1);
  walk("des", 0, 3, -1);
  calls = 0;
  printf("void callback: %d nodes, %d calls\n", travtree("up+", "quiet", 0), calls);
  printf("nested:");
  printf(" = %d\n", travtree("des", "nest", 1, 6));
  printf("nested, void, each inner walk stopped:");
  printf(" = %d\n", travtree("up", "nest_void", 0));
  /* combine */
  calls = 0;
  /* d is assigned before the count is printed, so the lists printed by the callback fall between
     the label and the result. */
  printf("combine 4 2:"); d = combine(list, "show", 4, 2); printf(" = %g\n", d);
  printf("combine 4 1 3:"); d = combine(list, "show", 4, 1, 3); printf(" = %g\n", d);
  printf("combine NULL 5 2 3 = %g, NULL 5 -1 = %g, NULL 30 15 = %g\n", combine(NULL, "show", 5, 2, 3),
         combine(NULL, NULL, 5, -1), combine(NULL, "", 30, 15));
  printf("combine 3 -1:"); d = combine(list, "show", 3, -1, 7); printf(" = %g\n", d);
  printf("combine 1 -1:"); d = combine(list, "show", 1, -1); printf(" = %g\n", d);
  printf("combine 3 2 1 (max < min) = %g\n", combine(list, "show", 3, 2, 1));
  printf("combine 3 0 1:"); d = combine(list, "show", 3, 0, 1); printf(" = %g\n", d);
  printf("combine 3 4:"); d = combine(list, "show", 3, 4); printf(" = %g\n", d);
  calls = 0;
  stop_at = 3;
  printf("combine 5 2, stop at the third:"); d = combine(list, "show", 5, 2); printf(" = %g\n", d);
  calls = 0;
  printf("combine 4 -1, stop at the third:"); d = combine(list, "show", 4, -1); printf(" = %g\n", d);
  stop_at = -1;
  printf("combine 4 2, the callback changes the list:"); d = combine(list, "bend", 4, 2); printf(" = %g\n", d);
  printf("combine 3 -1, each calling combine 2 -1:"); d = combine(list, "outer_perm", 3, -1); printf(" = %g\n", d);
  /* counting without a list takes scratch that goes back at each return */
  d = 0;
  for (i = 0; i < 100000; i++) d += combine(NULL, "", 10000, 0);
  printf("combine(NULL, \"\", 10000, 0) 100000 times: %g\n", d);
  /* swaptree */
  gettree(v, 0);
  keep_at = stop_at = -1;
  for (i = 0; i < 3; i++) {
    moves = 0;
    n = swaptree("move", 0, i);
    /* The && chain runs left to right, so w is filled by gettree before its entries are compared
       with the copy of tree 0 in v. */
    printf("swaptree type %d: %d rearrangements (%d calls), tree 0 unchanged %d\n", i, n, moves, eqtrees(0, 0) && gettree(w, 0) && w[1] == v[1] && w[7] == v[7] && w[9] == v[9]);
  }
  printf("percswap after the last: %g\n", percswap);
  moves = 0;
  stop_at = 3;
  printf("swaptree stopped at the third: %d\n", swaptree("move", 0));
  moves = 0;
  stop_at = -1;
  keep_at = 1;
  n = swaptree("move", 0, 1);
  n = gettree(w, 0);
  printf("swaptree adopting the first move:");
  for (i = 0; i < n; i++) printf(" %d", w[i]);
  printf(" (%d calls)\n", moves);
  /* Puts back tree 0 from the copy taken before the swaps, since a move was adopted above. */
  settree(v, 0);
  printf("swaptree on tree 1:");
  printf(" = %d\n", swaptree("moved", 1, 2));
  return 0;
}
