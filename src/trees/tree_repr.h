// Trees as ancestor vectors and their working form (lef, sis, nodfork, nodlist): building the
// form from a vector, re-rooting, equality and the validity check. No output; scratch comes
// from the arena's low end and is given back before returning.
#pragma once
#include "trees/renumber.h"
#include <cstdint>

namespace zem {

// One tree: nodz entries, entry i the ancestor of node i; terminals 0..nt-1, the root nt,
// whose own entry holds N, the number of nodes in use; internal nodes nt+1..N-1; an absent
// taxon has entry 0. Stored trees are in canonical numbering (trees/renumber.h).
using anc_vector_rec = int32_t*;

// First-child and next-sister lists of a tree into first and next (nodz ints each), with last
// (nodz ints) as scratch; counts children per node into forks when it is not null.
void build_child_lists(const int32_t* tree, int32_t* first, int32_t* next, int32_t* last,
                       int32_t* forks);
// Fills lef and sis for all nodz nodes; children of every node in decreasing order of the
// highest terminal below each child.
void anc_to_lefsis(const int32_t* tree);
// As anc_to_lefsis, and fills nodfork and list (nodz ints) with the internal nodes
// breadth-first from the root; returns their number (root included).
int postorder_nodes(int32_t* list, const int32_t* tree);
// Makes x a child of r (normally the root nt) and renumbers canonically; 1 on success, 0 when
// x is absent.
int reroot_anc(int32_t* tree, int x, int r);
// 1 when both trees have the same node count and the same entries below it.
int trees_equal(const int32_t* a, const int32_t* b);
// 1 when the vector is consistent (node count, ancestors in range, internal nodes with two or
// more children), else 0.
int tree_is_valid(const int32_t* tree);

}  // namespace zem
