// The groups of a consensus found again in the trees it summarizes: each consensus node's
// representative terminal, and the node of a tree that holds the same group. No output; the
// callers own every array.
#pragma once
#include <cstdint>

namespace zem {

// reps[X] (nodz entries) becomes the lowest-numbered terminal below consensus node X, terminal 0
// excepted: every terminal from nt - 1 down to 1 present in cons climbs towards the root and
// writes itself into each node it passes.
void consensus_representatives(const int32_t* cons, int32_t* reps);

// The node of tree holding consensus node X's group: the root for the root, X itself for a
// terminal, else the first node above X's representative terminal with at least as many
// terminals below it as X has. The counts are those of terminals_below for each tree.
int corresponding_node(const int32_t* tree, const int32_t* tree_counts, const int32_t* cons_counts,
                       const int32_t* reps, int x);

}  // namespace zem
