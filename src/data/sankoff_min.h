// The minimum steps of a Sankoff character: a greedy Steiner tree over its states, improved
// locally and tried from several roots. Called only by the minimum and maximum steps.
#pragma once
#include <cstdint>

namespace zem {

extern uint32_t splaced;  // the states placed in the tree being built

// The minimum of Sankoff character c whose included single-state cells show the states of
// singles and whose polymorphic cells show those of polys (san_state_coex filled for it).
int sankoff_min_steps(uint32_t singles, uint32_t polys, int c);
// Local improvement and pruning of a state tree of the given cost (parent[s] -1 for the
// root and unplaced states); both return the new cost.
int sankoff_tree_improve(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                         uint32_t polys);
int sankoff_tree_prune(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                       uint32_t polys);

}  // namespace zem
