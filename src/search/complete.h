// Wagner insertion on a tree that exists in part: the completion of a tree lacking some taxa
// (hybrids, the "hybrid" command) and the re-adding of clipped subtrees (rebuilding). Trees
// are in packed numbering; the finished tree is the engine's current tree with its working
// form and state sets describing it.
#pragma once
#include <cstdint>

namespace zem {

// Adds every absent taxon (ancestor entry 0) of tree at its cheapest branch, in a random
// order drawn from ranseed. The root's entry holds the next free node and the internal nodes
// are numbered ntax+1 up to it without gaps; terminal 0 is present and the tree is binary.
// Refuses an outgroup other than taxon 0, and negative or tree constraints. Stops early, with
// the tree incomplete, when userstop is set at a progress point.
void complete_trees(int32_t* tree);
// Builds the working form of the partial tree, lists its internal nodes (root first) in
// nodlist and optimizes it in full; returns the number of listed nodes.
int complete_tree_score(int32_t* tree);
// The number of taxa absent from tree.
int absent_taxa(const int32_t* tree);
// Re-adds the clipped subtrees whose top nodes are the n entries of list (negative entries
// skipped), each at its cheapest branch of the tree built so far; each keeps its carried node,
// which becomes the parent of the subtree (first child) and the chosen branch (second).
// htulist holds the internal nodes of the pruned tree for its first optimization.
void rebuild_readd(int32_t* tree, const int32_t* list, int n);

}  // namespace zem
