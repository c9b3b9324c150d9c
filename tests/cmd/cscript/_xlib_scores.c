/* Scores of trees 0 and 1 of _xchars.dat, whole and per discrete character, with the steps,
   under the weighting in force; then the settings as the calls left them. */
#include "library_x.h"
double d[64];
void main() {
  int c, t, n, i;
  for (t = 0; t < 2; t++) {
    printf("tree %d: score %g length %g fit %g homo %g; soft: %g %g %g %g\n", t, score(t), length(t), fit(t), homo(t), softscore(t), softlength(t), softfit(t), softhomo(t));
    for (c = 2; c < 9; c++)
      printf("  char %d: score %g length %g fit %g homo %g; soft: %g %g %g %g\n", c, score(t, c), length(t, c), fit(t, c), homo(t, c), softscore(t, c), softlength(t, c), softfit(t, c), softhomo(t, c));
  }
  for (c = 0; c < 9; c++)
    printf("char %d: steps %g-%g, active taxa %g-%g\n", c, minsteps(c), maxsteps(c), minstepsact(c), maxstepsact(c));
  printf("all characters: %g-%g, active taxa %g-%g\n", minsteps(-1), maxsteps(-1), minstepsact(-1), maxstepsact(-1));
  printf("whomo: %g %g %g\n", whomo(0), whomo(1), whomo(2));
  n = impwtlist(d);
  printf("impwtlist %d (listsize %g):", n, listsize);
  for (i = 0; i < n - 1; i++) printf(" %g", d[i]);
  printf("\n");
}
