// Characters on the strict consensus of several stored trees: the correspondence between the
// groups of the consensus and the nodes of each tree, and "map [" / "map [-", the super-sets
// (unions over the trees of the final sets of the node holding each group).
#pragma once
#include <cstdint>

namespace zem {

// The strict consensus of the chosen trees and what is needed to find its groups in them.
struct consensus_groups_rec {
    int32_t* tree = nullptr;            // the consensus, canonically numbered (nodz entries)
    int32_t* sizes = nullptr;           // terminals below each consensus node
    int32_t* representative = nullptr;  // lowest terminal below each node, terminal 0 aside
    int32_t* tree_sizes = nullptr;      // terminals below each node of the tree being matched
};

// Computes the strict consensus of the trees whose flag is above 0 (issupp is set to 1
// first), its terminal counts and representative terminals; arrays from the arena's low end.
void consensus_groups(consensus_groups_rec& g, const uint8_t* tree_flags);
// Prepares the matching of one stored tree (its terminal counts).
void consensus_groups_tree(consensus_groups_rec& g, const int32_t* tree);
// The node of that tree holding exactly the terminals of consensus node x.
int consensus_corresponding_node(const consensus_groups_rec& g, const int32_t* tree, int x);

// The two variants of "map" with "[", entered once the options are read: they read the lists
// and the rest of the command.
void superset_list();
void superset_drawing();

}  // namespace zem
