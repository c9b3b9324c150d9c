// The binary codes of a character whose costs form a character-state tree: one bit per branch
// of the tree, so that the character can be scored as a set of binary columns. Shared by full
// optimization, the packer and the binary-coded matrix; no output, no allocation.
#pragma once
#include "data/data.h"
#include <cstdint>

namespace zem {

// The codes of the last character coded, indexed by state.
extern uint32_t con_cha[32];

// From the lowest present state (code 0), breadth first along costs of exactly 1 over every
// state of the tree, each state reached gets its parent's code, plus the next unused bit (1, 2,
// 4, ... in the order reached) when the branch to it parts present states (a state no terminal
// holds can lie between two that do). Branches with no present state beyond them take no bit.
// The bits used (the binary fields of the character) go to *fields when given. Returns con_cha.
uint32_t* cstree_binary_codes(const char_code_rec* cc, int* fields = nullptr);

// The binary fields of a character-state tree: its branches that part present states.
int cstree_field_count(const char_code_rec* cc);

}  // namespace zem
