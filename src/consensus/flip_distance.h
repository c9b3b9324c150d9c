// The flip distance from a stored tree to the data matrix: the fewest cell changes that make
// every binary character a group (or a single terminal) of the tree.
#pragma once
#include <cstdint>

namespace zem {

// The total over the active characters of the cheapest changes fitting each to one group or
// terminal of tree. j below 0: every change costs 1; otherwise a taxon in state 1 outside the
// group costs j and one in state 0 inside it costs k. Ends the command without data or on a
// character that is not plain binary.
int flip_distance(const int32_t* tree, int j, int k);

}  // namespace zem
