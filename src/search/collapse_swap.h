// Collapsing by swapping (rule codes 5 and 6) and Bremer supports by the same machinery, as the
// tree check, the Bremer commands and the engine's collapse rules call them. Their state is
// declared with the collapse rules (engine/collapse.h).
#pragma once
#include <cstdint>
#include "engine/collapse.h"

namespace zem {

// A branch swapper as the swap-collapse machinery calls it: (tree, first tree, mode) -> the
// score of the swapped tree.
using swapper_fn = double (*)(int32_t* tree, int first_tree, int mode);
void swap_collapse_tree(swapper_fn swapper, int32_t* tree, int32_t* marks, const uint8_t* excluded);
void swap_collapse_bremer(int32_t* tree, const uint8_t* excluded, int mode);

}  // namespace zem
