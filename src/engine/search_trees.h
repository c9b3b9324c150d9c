// Trees for searches: their renumbering between the data set's numbering and the packed one
// (all trees or one), and the saved copy of the packed state around sector work. No scoring
// here; the checks of stored trees before a search are search/schsup/search_tree_checks.h.
#pragma once
#include <cstdint>

namespace zem {

// nodsuprt and trees_are_packed are declared with the packed data (engine/packed.h).

// Every stored tree into packed numbering (sets trees_are_packed) and back (nothing unless
// trees_are_packed; collapse marks become collapsed branches when searches collapse).
void pack_trees();
void unpack_trees();
// One tree into packed numbering, in place; it must carry no collapse marks.
void pack_one_tree(int32_t* tree);
// One packed tree back, in place; marks (nodz ints, or null) are permuted alike.
void unpack_one_tree(int32_t* tree, int32_t* marks);
// The same, copying values_in[j] (one per packed node) to values_out at the data-set number.
void unpack_tree_with_values(int32_t* tree, const double* values_in, double* values_out);
// Mode 0 saves the packed state, 2 drops the saved copy, any other mode restores it (when
// one is held).
void save_packed_state(int mode);
void set_trees_packed();

}  // namespace zem
