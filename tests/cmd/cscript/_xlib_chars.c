/* The character, taxon and block functions over the nine characters of _xchars.dat: two
   continuous ones (block 1), six discrete ones (block 2, character 3 additive, 4 Sankoff and
   symmetric, 5 Sankoff and asymmetric) and one more (block 3). */
#include "library_x.h"
int v[64];
void main() {
  int c, t, i, n;
  for (c = 0; c < 9; c++)
    printf("char %d: nstates %d isact %d isadd %d iscont %d issank %d weight %d maxstate %g Maxstate %g isinfo %d %d\n", c, nstates(c), isact(c), isadd(c), iscont(c), issank(c),
           weight(c), maxstate(c), Maxstate(c), isinfo(c), isinfo(c, 1));
  for (t = 0; t < 6; t++) {
    /* The loop below runs up to and including v[n], so n is used as the index of the last entry,
       not as a count. */
    n = blocklist(v, t);
    printf("taxon %d: isactax %d nummissing %d blocklist %d (", t, isactax(t), nummissing(t), n);
    for (i = 0; i <= n; i++) printf(" %d", v[i]);
    printf(" ) listsize %g taxinblock %d %d %d\n", listsize, taxinblock(t, 1), taxinblock(t, 2),
           taxinblock(t, 3));
  }
  printf("blocks: start %d %d %d %d, end %d %d %d\n", blockstart(0), blockstart(1), blockstart(2),
         blockstart(3), blockend(1), blockend(2), blockend(3));
  /* In binary 12 (1100) and 3 (0011) share no bit, while 6 (0110) and 3 share the bit of value 2,
     so both disjoint and overlapping pairs are covered. */
  printf("statediff(1,4) %d (1,4,1) %d (12,3,1) %d (6,3,1) %d (1,4,0) %d\n", statediff(1, 4),
         statediff(1, 4, 1), statediff(12, 3, 1), statediff(6, 3, 1), statediff(1, 4, 0));
  /* Character 5 is asked in both directions because its costs are asymmetric; 2->2 covers a state
     that does not change. */
  printf("cost: additive 3 0->2 %g, nonadditive 2 0->1 %g, Sankoff 4 0->2 %g 2->2 %g, asymmetric 5 0->1 %g 1->0 %g\n", cost(3, 0, 2), cost(2, 0, 1), cost(4, 0, 2),
         cost(4, 2, 2), cost(5, 0, 1), cost(5, 1, 0));
  /* 0 has no bit set and 33 has two, 32 + 1. */
  printf("charsingp(0) %d charsingp(33) %d charsingp(-31) %d iscateg(0) %d iscateg(-1) %d\n",
         charsingp(0), charsingp(33), charsingp(-31), iscateg(0), iscateg(-1));
  /* The last bound is printed with %.0f, which writes out every digit of the whole part where %g
     would round to six. */
  printf("continuous 0 at t2: %g-%g, 1 at t2: %g-%g; 1 at t4 (missing): %g-%g stored, %g-%.0f\n",
         contmins(0, 2), contmaxs(0, 2), contmin(1, 2), contmax(1, 2), contmins(1, 4),
         contmaxs(1, 4), contmin(1, 4), contmax(1, 4));
  printf("continuous at node 8 of tree 0: %g-%g; discrete character %g; contscale %g %g\n",
         contmin(0, 8, 0), contmax(0, 8, 0), contmins(2, 0), contscale(0, 1.5), contscale(2, 1.5));
  /* Both calls take the same single string, so the two figures can be compared directly. */
  printf("transformations 0->1 of character 6 on tree 1: max %d min %d\n",
         maxtrans("1 / 6 / 0 1"), mintrans("1 / 6 / 0 1"));
}
