// Putting a finished tree into a chosen slot of the tree buffer for the search drivers: with
// its score, collapsed form and duplicate test, or as a plain copy. Neither links the slot into
// the duplicate-check chains nor changes trees_in_mem.
#pragma once
#include <cstdint>

namespace zem {

// Copies the tree into the slot, scores it, rewrites it in its collapsed form with its check
// value and compares it with the stored trees of that check value: 1 when none is the same
// tree, 0 when one is. The slot's record gets the score and check value.
int store_tree_in_slot(const int32_t* tree, int slot);
// Copies the hinod entries of the tree into the slot, nothing else.
void copy_tree_to_slot(const int32_t* tree, int slot);

}  // namespace zem
