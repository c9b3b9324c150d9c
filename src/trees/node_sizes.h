// Per-node sizes and representative taxa of a tree, for matching groups between trees and
// for the tree utilities.
// No output; builds the working form (lef, sis, nodfork) of the tree as a side effect.
#pragma once
#include <cstdint>

namespace zem {

// sizes[v]: terminals below v (1 for a terminal); first[v]: one terminal below v (the first
// of v's last child in sibling order; t for a terminal t). list (nodz ints) receives the
// internal nodes breadth-first (as postorder_nodes); returns their number.
int node_sizes_and_first_taxa(const int32_t* tree, int32_t* sizes, int32_t* first, int32_t* list);

}  // namespace zem
