/* The values the oracle holds, one a line ("what tree char value"): with argument 0, the
   scores of the three binary trees of the Asher 2005 matrix (k = 3) and the steps over all
   characters; with 1, the distances between the trees of comparison set 2, the frequencies of
   the groups of tree 0 among all the trees and those of the majority-rule consensus of trees
   0, 1 and 4 (stored as tree 5); with 2, the edit costs of every pair of sequences of
   cscript_editcost.dat under five costs of substitutions and gaps. */
#include "library_x.h"
int v[256];
char text[64];
void clade(char *what, int tree, int node, double value) {
  int t, first = 1;
  printf("%s\t%d\t", what, what[0] == 'g' ? tree : -1);
  for (t = 0; t <= ntax; t++)
    if (isanc(tree, node, t)) {
      printf(first ? "t%d" : " t%d", t);
      first = 0;
    }
  printf("\t%.6f\n", value);
}
int main(int argc, char **argv) {
  int t, c, i, j, n, k;
  int costs[5][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {5, 1}};
  if (atoi(argv[1]) == 2) {
    for (i = 0; i <= ntax; i++)
      for (j = i + 1; j <= ntax; j++)
        for (k = 0; k < 5; k++)
          printf("editcost\t%d %d %d %d\t0\t%.6f\n", i, j, costs[k][0], costs[k][1], editcost(i, j, costs[k][0], costs[k][1], costs[k][1]));
    return 0;
  }
  if (atoi(argv[1]) == 0) {
    for (t = 0; t < 3; t++) {
      printf("length\t%d\t-1\t%.6f\nhomo\t%d\t-1\t%.6f\nfit\t%d\t-1\t%.6f\n", t, length(t), t, homo(t), t, fit(t));
      for (c = 0; c <= nchar; c++)
        printf("length\t%d\t%d\t%.6f\nfit\t%d\t%d\t%.6f\n", t, c, length(t, c), t, c, fit(t, c));
    }
    printf("minsteps\t0\t-1\t%.6f\nmaxsteps\t0\t-1\t%.6f\n", minsteps(-1), maxsteps(-1));
    return 0;
  }
  for (i = 0; i < 5; i++)
    for (j = 0; j < 5; j++) {
      if (i == j) continue;
      sprintf(text, "%d / %d", i, j);
      printf("rfdist\t%d\t%d\t%.6f\n", i, j, rfdist(text));
      printf("rrfdist\t%d\t%d\t%.6f\n", i, j, rrfdist(text));
    }
  n = ntax + 2 + tnodes(0);
  for (i = ntax + 2; i < n; i++) clade("gfreq", 0, i, gfreq(0, i));
  n = freqlist(v, "* 0 1 4");
  t = 5;
  for (i = ntax + 2; i < n; i++)
    if (numdes(t, i) < ntax) clade("freqlist", t, i, v[i]);
  return 0;
}
