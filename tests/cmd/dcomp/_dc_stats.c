/*
 * Prints what dcomp returns for five text keys, spaces included.
 */
#include "library_x.h"
void main() { printf("script: taxa= %g, chars+ %g, weights %g, seq %g, missing %g\n", dcomp("taxa="), dcomp(" chars + "), dcomp("weights"), dcomp("seq"), dcomp("missing")); }
