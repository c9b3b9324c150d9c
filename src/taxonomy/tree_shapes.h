// Every rooted tree shape of the taxa of the data set ("alltrees *"): the shapes of nt - 1
// leaves, each stored as a tree with taxon 0 as the sister of the whole shape.
#pragma once
#include <cstdint>

namespace zem {

// The number of rooted binary shapes with n leaves.
int32_t count_tree_shapes(int n);
// Fills the tree buffer from slot 0 with the shapes, in their fixed order, up to its size.
void tree_shapes_generate();

}  // namespace zem
