/* Node orders on ((t0 t1)(t2 t3)): node 5 holds t0 and t1, node 6 t2 and t3; descendants go
   by their highest terminal, highest first. */
#include "library_x.h"
int v[16];
void show(char *what, int n) {
  int i;
  printf("%s:", what);
  for (i = 0; i < n; i++) printf(" %d", v[i]);
  printf("\n");
}
int at(int n) { printf(" %d", n); return 1; }
void walk(char *how, int node) {
  printf("travtree %s:", how);
  if (node < 0) travtree(how, "at", 0); else travtree(how, "at", 0, node);
  printf("\n");
}
int main() {
  show("uplist", uplist(v, 0));
  show("downlist", downlist(v, 0));
  show("deslist of the root", deslist(v, 0, 4));
  show("uplist from the root, terminals too", uplist(v, 0, 4, 1));
  show("repspoly of the root", repspoly(v, 0, 4));
  show("grouplist of the root", grouplist(v, 0, 4));
  walk("up", -1);
  walk("up+", -1);
  walk("down", -1);
  walk("down+", 4);
  printf("travtree path 0 3:"); travtree("path", "at", 0, 0, 3); printf("\n");
  return 0;
}
