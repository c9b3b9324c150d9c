// Restricting a tree to a subset of its taxa, in place, in linear time and without
// allocating. Overwrites the global work arrays waglist, htulist, nodfork, nodlist, lef, sis.
#pragma once
#include <cstdint>

namespace zem {

// remove: one signed byte per taxon, above 0 removes it. The kept taxa's most recent common
// ancestor becomes the root; nodes left with one child are dropped; the result is canonical.
// Fewer than two taxa kept: "Tree must have two or more taxa", the tree unchanged.
void prune_tree_to_taxa(int32_t* tree, const int8_t* remove);

}  // namespace zem
