// Optimization of a character on a tree whose polytomies are soft: each polytomy is charged
// only what its best resolution needs. In min-max mode (just_set_minmax) on a bush it also
// gives the character's maximum steps.
#pragma once

namespace zem {

// The steps of character c on the tree prepared in nodlist, lef, sis and nodfork (internal
// nodes nodlist[0 .. ninternal - 1]). Outside min-max mode the node sets go into the matrix
// rows of the internal nodes, which must exist. A continuous character's steps are in units
// (also kept as its record's real_steps); under implied weighting an additive character is
// optimized threshold by threshold and its implied cost left in its record's score. Min-max
// mode is for non-additive characters only.
double soft_optimize(int c, int ninternal);

}  // namespace zem
