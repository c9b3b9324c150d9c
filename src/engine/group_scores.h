// Scores of a tree on the groups of another tree written as binary characters (the group set
// of weights/fit_totals.h): steps, the distortion coefficient and its symmetric form. The data
// set's own characters and field block are untouched once a score returns; no output.
#pragma once
#include <cstdint>

namespace zem {

// Set while the symmetric coefficient takes its maximum from two pectinate trees.
extern int isteomax;

// S: the steps of the group characters in force on the tree, scored as if an ancestor with
// every group absent lay below its root, a character with no step counting one.
double group_char_score_one(int32_t* tree);
// (G - S) / (G - M) of the tree on the group characters in force; -1 when G equals M (no
// character can take more than its one step, so there is no value).
double score_group_chars(int32_t* tree);
// The symmetric coefficient: A's groups scored on B and B's on A, (G - S) / (G - M) over both
// sets; G is twice the largest length of a pectinate tree of A's taxa when isteomax is set.
// -1 when the denominator is 0. Arena memory goes back to where it stood.
double tree_pair_group_score(int32_t* a, int32_t* b, const uint8_t* excluded);

}  // namespace zem
