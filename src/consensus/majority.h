// Majority-rule counting: the standard algorithm on the group table, the low-memory algorithm
// that keeps only a list of the groups reaching the threshold, the choice between them, and
// the combiner that turns such a list into a tree.
#pragma once
#include <cstdint>

namespace zem {

// One group kept by the low-memory algorithm: the node of a tree of the array that holds it,
// the trees containing it and its included taxa.
struct lowmem_group_rec {
    int32_t tree;
    int32_t node;
    int32_t count;
    int32_t size;
};

// The threshold of N counted trees under the cut freq_cut: floor(cut x N / 100) + 1, so that a
// group must occur in strictly more than cut per cent of them.
int majority_threshold(int N);

// The majority-rule consensus of the trees whose selection byte is >= 1 (all when sel is null)
// into out, or, with freq_reftree set, that tree with the count of each of its groups (its own
// occurrence counted when it is selected). counts (nodz ints) receives each node's count; taxa
// flagged above 0 in excl (may be null) are left out. Chooses the algorithm; refuses a cut
// below 50 without a reference tree.
void majority_consensus(int32_t** trees, int32_t* out, int n, const int8_t* sel, int8_t* excl,
                        int32_t* counts);
// The low-memory algorithm alone (no exclusion of taxa, no temporary collapsing).
void majority_consensus_lowmem(int32_t** trees, int32_t* out, int n, const int8_t* sel,
                               int8_t* excl, int32_t* counts);
// The same over all n trees of the array; a reference tree's own occurrence never counts.
void majority_consensus_all(int32_t** trees, int32_t* out, int n, int8_t* excl, int32_t* counts);

// The tree of the records with size >= 2, size != gs_alltaxa and count >= gs_threshold, which
// must be pairwise compatible; counts (nodz ints, may be null) receives each node's count;
// taxa flagged above 0 in excl (may be null) are absent. The longest run of records of one
// tree starts the tree from that tree when it holds exactly the included taxa (else from the
// bush); the other records are inserted. Records point into trees; used ones get size 0.
void tree_from_group_records(int32_t* out, int32_t* counts, const int8_t* excl,
                             lowmem_group_rec* recs, int nrecs, int32_t** trees);

}  // namespace zem
