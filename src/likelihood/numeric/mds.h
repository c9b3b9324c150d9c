// Multidimensional scaling: a classical start (power iteration on the double-centred squared
// distances) improved by majorisation sweeps, unweighted or weighted. Tables come from the low
// end of the arena and go with the command's memory.
#pragma once

namespace zem {

// The power iteration stops after this many steps even when it has not settled.
constexpr int mds_power_steps_max = 10000;

// X (dims rows of n) receives the coordinates of the n objects whose distances D (n rows of n)
// holds; W (n rows of n) weights the pairs, or is null. Returns the fit, also left in
// last_correl_r.
double mds_scale(double** D, int n, double** X, int dims, double** W);
// The leading eigenvectors of B (n x n) into V (dims rows of n, starting vectors on entry),
// the magnitudes of their eigenvalues into lambda.
void mds_power_iteration(double** B, double** V, double* lambda);

}  // namespace zem
