// Group correspondences between two trees: for every node of a target tree, the node of a
// source tree that holds the same included terminals. Prints nothing but the labelled
// drawing of mode 1.
#pragma once
#include <cstdint>

namespace zem {

// For every node of target, the node of source with the same group (taxa flagged above 0 in
// excl ignored; excl may be null), or -1. Mode < 0: the list is taken as it is; mode 0: the
// list is first completed for source (unshared taxa marked 2); mode >= 1: the same, then
// target is drawn with every node labelled by its correspondent.
void show_group_matches(const int32_t* source, const int32_t* target, int32_t* corr, int8_t* excl,
                        int mode);

// Per node of tree, the number of included terminals below it and a representative included
// terminal (-1 when none); builds lef/sis/nodlist of tree first and returns the number of
// internal nodes in nodlist.
int count_included_terminals(const int32_t* tree, int32_t* counts, int32_t* reps,
                             const int8_t* excl);

// The present terminals of the tree whose lef/sis are in force, numbered in depth-first order
// from the root: tips[k] is the k-th, and the terminals below node v (v itself for a terminal)
// are tips[lo[v]] .. tips[hi[v] - 1]. stack, lo and hi hold nodz ints, tips nt. Returns the
// number of terminals.
int depth_first_leaf_ranges(int32_t* tips, int32_t* lo, int32_t* hi, int32_t* stack);

// Normalises exclusion flags over the trees taking part (flags >= 1, or all when flags is
// null) and marks unshared taxa with 2 when unshared taxa are ignored; sets gs_alltaxa and
// excluding_taxa (consensus/consensus.h); refuses fewer than 2 included taxa.
void prepare_taxon_exclusion(const int8_t* tree_flags, int8_t* excl, int32_t* const* trees,
                             int count);

}  // namespace zem
