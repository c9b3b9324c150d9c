/*
 * Prints what maxstate returns for arguments 0, 1 and 2.
 */
#include "library_x.h"
void main() {
  printf("highest state: configurations %g and %g, discrete character %g\n", maxstate(0),
         maxstate(1), maxstate(2));
}
