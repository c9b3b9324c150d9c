/*
 * Counts and prints how often iterrecs calls the named callback.
 */
#include "library_x.h"
double r[13];
int n;
void count(double s) { n++; }
void main() {
  iterrecs(r, "count", 0, 0);
  printf("%d reconstructions\n", n);
}
