// Scores of trees whose polytomies are soft (a polytomy is charged only what its best
// resolution needs), and the threshold decomposition of additive characters under implied
// weighting. No output; refusals end the command through error_exit.
#pragma once
#include "trees/tree_repr.h"
#include <cstdint>

namespace zem {

// Threshold masks of additive characters, per node: bit b set when threshold b (states up to b
// against states above b) can take value 1 (can_be_one) or 0 (can_be_zero); and the steps of
// each threshold. From the arena's low end while a soft score or branch costs run; null
// otherwise.
extern uint32_t* soft_can_be_one;
extern uint32_t* soft_can_be_zero;
extern int32_t* soft_threshold_counts;

// The soft score of the tree over all active characters: the sum of steps x weight, or under
// implied weighting the sum of the weighted fits. Each character's steps stay in its record.
// prepare_optimization must have run (the rows of the internal nodes are written).
double soft_length(anc_vector_rec tree);
// The same for character c alone.
double soft_fit(anc_vector_rec tree, int c);
// Fills the threshold masks of the active terminals for additive character c (inactive ones
// take every value) and zeroes the threshold counts.
void additive_terminal_masks(int c);
// Under implied weighting, adds to costs[j] for every internal node j but the root the fit
// that the changes of additive character c on the branch below j cost. The tree must be
// binary.
void additive_branch_fitcosts(int c, anc_vector_rec tree, double* costs);

// The passes of soft_optimize (weights/soft_minmax.h) for additive and continuous characters,
// over the internal nodes nodlist[0 .. ninternal - 1] of the prepared working form.
int64_t soft_additive_steps(int c, int ninternal);
int64_t soft_additive_thresholds(int c, int ninternal);
int64_t soft_continuous_steps(int c, int ninternal);

}  // namespace zem
