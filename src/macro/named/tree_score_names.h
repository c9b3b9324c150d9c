// The tree-score names' test of whether the search's packed matrix scores a stored tree as it
// stands (named/scores.cpp).
#pragma once
#include <cstdint>

namespace zem {

// True while the packing of a search is in place and the tree is a complete binary tree on
// exactly the packed taxa, rooted on taxon 0: "length" and "fit" then take one packed down-pass.
bool packed_tree_score_applies(const int32_t* tree);

}  // namespace zem
