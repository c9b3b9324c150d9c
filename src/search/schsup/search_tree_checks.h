// The checks of the stored trees before a search: rooting on the outgroup, the constraints, the
// active taxa, and the random resolution of polytomies. They run before the trees are packed.
#pragma once
#include <cstdint>

namespace zem {

// Before trees are packed: outgroup rooting, constraints, active taxa, and the random
// resolution of polytomies (one draw per tree from the generator seeded with ranseed).
void prepare_trees_for_search();
// Its steps. The active-taxa and constraint checks list the trees that fail, warn, and
// remove them; the rerooting stops the command for a tree without the outgroup.
void check_trees_active_taxa();
void check_trees_constraints();
void reroot_trees_outgroup();
// Whether a stored tree passes the checks that remove trees (the constraints, judged on the
// tree rooted on the outgroup, and the active taxa): the trees the preparation keeps.
bool tree_passes_search_checks(const int32_t* tree);

}  // namespace zem
