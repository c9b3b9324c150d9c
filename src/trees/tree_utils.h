// Small routines on trees that many analyses share: counts and lists of the nodes below a
// node, common ancestors, matching groups between trees, the binary working form in which
// trees are built taxon by taxon. No output; arguments are trusted.
#pragma once
#include <cstdint>

namespace zem {

// counts[v] = terminals below v for v in 0..N-1 (a terminal counts 1, absent ones too).
void terminals_below(const int32_t* tree, int32_t* counts);
// The same in linear time; entries beyond N become -1.
void terminals_below_large(const int32_t* tree, int32_t* counts);
// counts[v] = children of v for every internal node v in nt..N-1; terminal entries untouched.
void children_count(const int32_t* tree, int32_t* counts);
// Internal nodes strictly below node; 0 for a terminal.
int count_internal_descendants(const int32_t* tree, int node);
// The node and every node below it numbered at least bound, breadth-first, children in
// sibling order; list must have nodz entries (it is scratch too). Returns the length.
int descendant_list(int32_t* list, const int32_t* tree, int bound, int node);
// The same with children in increasing node number, without scratch.
int list_nodes_below(int32_t* list, const int32_t* tree, int bound, int node);
// Number of taxa present in the tree.
int count_tree_terminals(const int32_t* tree);
// Deepest node of the working form (anx) having both a and b below it or being one of them.
int common_ancestor(int a, int b);
// The node of B holding exactly the terminals of node n of A; n itself for a terminal; 0 when
// n is not below A's node count or the group lies in a polytomy of B; -1 when B contradicts
// it. Overwrites waglist, ladd, nodlist, htulist, nodfork, lef and sis.
int matching_node_in_tree(const int32_t* a, int n, const int32_t* b);

// Binary working form (anx, lef, rig, mutual sis).
void start_three_taxon_tree(int a, int b, int c);  // (a,(b,c))
int insert_taxon_on_branch(int t, int x);          // returns x's former ancestor
void clip_last_taxon(int t);                       // "Only can clip last taxon added"

// ladd: the active taxa in increasing order, then the inactive ones in decreasing order.
void active_first_order();
// Combines taxgroup of the taxa below a node of stored tree slot with mask (AND when mode is
// below 1, else OR); record holds three ints, its second a node in packed numbering.
void apply_taxgroup_below(int slot, const int32_t* record, int kind, uint32_t mask, int mode);
// Remembers the current taxname array as the one restore_name_arrays puts back.
void keep_taxname_array();

}  // namespace zem
