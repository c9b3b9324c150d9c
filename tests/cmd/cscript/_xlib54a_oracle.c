/* The internal columns of states(p, T) on trees 0-2, one line per node and character: tree,
   the node's taxa, character and set. */
#include "library_x.h"
int cells[126 * 45], *p[126], v[64], below[64];
int main() {
  int t, n, c, x, a, k, first;
  for (c = 0; c < 126; c++) p[c] = cells + c * 45;
  for (t = 0; t < 3; t++) {
    if (states(p, t) != 2 || regalfa != 126) printf("wrong shape\n");
    k = regbeta;
    gettree(v, t);
    for (n = Ntax; n < k; n++) {
      for (x = 0; x < Ntax; x++) {
        below[x] = 0;
        for (a = v[x]; ; a = v[a]) {
          if (a == n) below[x] = 1;
          if (a == Ntax || a == n) break;
        }
      }
      for (c = 0; c < 126; c++) {
        printf("%d\t", t);
        first = 1;
        for (x = 0; x < Ntax; x++) if (below[x]) { printf(first ? "%d" : ",%d", x); first = 0; }
        printf("\t%d\t%d\n", c, p[c][n]);
      }
    }
  }
  return 0;
}
