// Readers of the tree and node arguments that the list and comparison names share: a tree
// number opening the brackets, a node of a stored tree, and a stored tree's node count.
#pragma once
#include <cstdint>

namespace zem {

// The node count of stored tree t.
int stored_tree_node_count(int t);
// "[" and a tree number: negative, "Give number"; not below trees_in_mem, "Only N trees in
// memory".
int read_opening_tree_number();
// A tree number read as an operand, with the same checks.
int read_stored_tree_number();
// Ends the command ("Tree doesn't have such node") unless node is a node present in tree t.
void check_stored_tree_node(int t, int node);

}  // namespace zem
