// The consensus of the listed trees with some taxa pruned, as the pruning search judges each
// candidate: the strict form with its early stop, the combinable form, the fast method on
// trees reduced to the worked polytomy, and the tables both pruning drawings share.
#pragma once
#include <cstdint>

namespace zem {

// The consensus being pruned, as the pruning search and "resols" hold it: its vector, its
// child lists (own copies, safe from the routines that rebuild lef and sis) and the number
// of terminals below every node.
struct pruned_cons_view {
    const int32_t* tree = nullptr;
    const int32_t* first = nullptr;
    const int32_t* next = nullptr;
    const int32_t* terms = nullptr;
};
extern pruned_cons_view prune_cons;
// The terminals below a node of prune_cons (the node itself for a terminal) into out, with
// stack (nodz ints) as scratch; returns their number.
int prune_cons_terminals(int node, int32_t* out, int32_t* stack);

// Child lists of a tree with the children of every node in increasing order of their lowest
// terminal (links made climbing from terminal nt - 1 down to 0, each new child put first);
// forks (may be null) receives the number of children of every node. Returns the internal
// nodes, root first and parents before children, in order (nodz ints), and their number.
int ascending_child_lists(const int32_t* tree, int32_t* first, int32_t* next, int32_t* forks,
                          int32_t* order);

// Context set by the caller before each pruned_consensus: the consensus type (0 strict, 1
// combinable components), the worked consensus node, the fast method, the threshold of the
// strict form, and the progress counters.
extern int use_bremer_cons;
extern int node_being_worked;
extern int prune_fast;
extern int prune_threshold;
extern int prune_evals_done, prune_evals_total;

// Reduced-tree tables: per consensus node its representative terminal (a terminal itself;
// above it, the terminal reached by following first children), and per stored tree the node
// matching every internal consensus node u (row entry u - nt; listed trees only).
extern int32_t* reduced_reps;
extern int32_t** reduced_match;
// Per consensus node the shrunk group with exactly its taxa, or -1; null when none is shrunk.
extern int32_t* reduced_shrinks;

// Bytes the reduced-tree tables and the fast method need.
uint64_t fast_prune_bytes();
// Fills the reduced-tree tables for the listed trees (flags >= 1); taxa flagged above 0 in
// excl are not counted when matching nodes. Allocates from the arena's low end.
void prepare_reduced_trees(const int8_t* tree_list, const int8_t* excl);
// The consensus of the listed trees with the taxa marked above 0 in marks (one byte per node)
// left out, into out.
void pruned_consensus(int32_t** trees, int32_t* out, int n, const int8_t* tree_list, int8_t* marks);
// For every internal node of tree, the first defined and shrunk group with exactly its taxa,
// or -1 (entries nt to nodz - 1); nothing when no group is shrunk.
void map_shrunk_groups(const int32_t* tree, int32_t* out);
// The name a consensus node takes in the pruning drawings: "(Node %i)", or ">>> " and the
// name of its shrunk group, cut to size bytes.
void consensus_node_leaf_name(int node, char* out, int size);

// Draws the tree under treetitle with the given name table in place of the taxon names,
// shrunk groups and interruption off during the drawing; then polls for interruption.
void draw_tree_with_names(const int32_t* tree, char** names);

}  // namespace zem
