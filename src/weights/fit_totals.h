// Fit totals of an optimized tree under implied weighting. No output; refusals end the command
// through error_exit. The groups of a tree recoded as binary characters in the layout of the
// binary-coded matrix are the engine's group set (engine/group_scores.h).
#pragma once
#include "engine/group_scores.h"

namespace zem {

// After full_tree_score of a tree under implied weighting: leaves each character's fit
// (1 - implied cost, summed over the binary components of a character coded in several
// 2-bit fields) in its record's score and returns the sum of weight x fit over the active
// characters whose minimum and maximum steps differ.
double chars_fit_sum();

}  // namespace zem
