// The binary-coded matrix of full optimization: two-state, additive and state-tree characters as
// 2-bit fields, non-additive characters of three or four states as 4-bit fields, 16 or 8 to a
// 32-bit word. Built once per set-up of full optimization; read by its passes and reports. The
// records are declared with the engine's passes (engine/weight_fields_state.h).
#pragma once
#include "engine/weight_fields_state.h"

namespace zem {

// Flags every character (coded, uninformative) and builds everything above from the arena's
// low end, with the taxon rows filled from the matrix. The caller has brought the characters'
// states present and minimum and maximum steps up to date.
void prepare_binary_matrix();

}  // namespace zem
