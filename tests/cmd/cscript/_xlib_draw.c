/* With trees traversed as drawn, descendants go by size, the smaller first. */
#include "library_x.h"
int v[64];
int main() {
  int n, i;
  printf("firstdes(0,6) %d sister(0,0) %d getarep(0,6) %d\n", firstdes(0, 6), sister(0, 0), getarep(0, 6));
  n = deslist(v, 0, 6);
  printf("deslist(0,root) ->");
  for (i = 0; i < n; i++) printf(" %d", v[i]);
  n = repspoly(v, 0, 6);
  printf("; repspoly(0,root) ->");
  for (i = 0; i < n; i++) printf(" %d", v[i]);
  printf("\n");
  return 0;
}
