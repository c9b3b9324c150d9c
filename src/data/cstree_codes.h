// The binary codes of a character whose costs form a character-state tree: one bit per branch
// of the tree, so that the character can be scored as a set of binary columns. Shared by full
// optimization, the packer and the binary-coded matrix; no output, no allocation.
#pragma once
#include "data/data.h"
#include <cstdint>

namespace zem {

// The codes of the last character coded, indexed by state.
extern uint32_t con_cha[32];

// From the lowest present state (code 0), breadth first along costs of exactly 1, each state
// reached gets its parent's code plus the next unused bit (1, 2, 4, ... in the order reached).
// Only states from the lowest to the highest present one are visited; the others keep code 0.
// Returns con_cha.
uint32_t* cstree_binary_codes(const char_code_rec* cc);

}  // namespace zem
