// The Spearman rank correlation of two user arrays, and its permutation test.
#pragma once

namespace zem {

// "spearman[A B N *R]": reads its whole argument list; the value is also left in last_correl_r.
double spearman_correlation();
// Ranks x[0..n-1] in place densely (equal values share a rank; ranks 0, 1, 2, ... without
// gaps), using index (n ints) as scratch.
void dense_rank_in_place(double* x, int* index, int n);

}  // namespace zem
