// Tree hybridization: two trees of a set exchange pieces of about half the taxa that differ by
// a few taxa, the taxa left out are re-added and the hybrids swapped; rounds of such
// hybridizations over a set that is sorted and cut back to its best trees. Trees are ancestor
// vectors of hinod entries with ntax terminals (callers make nt and nodz agree with them).
#pragma once
#include <cstdint>

namespace zem {

// The initial allowance of taxa a piece may hold that the other piece lacks.
extern int hyb_legperc;

// The node pair chosen in two trees and the counts of their taxa.
struct hybrid_piece {
    int x = -1, y = -1;      // the piece of the first tree and that of the second
    int shared = 0;          // taxa in both
    int only_x = 0;          // taxa of x not in y
    int only_y = 0;          // taxa of y not in x
    int first_shared = -1;   // the lowest shared taxon
};

// Allocates the working buffers for hinod nodes (and, for a capacity above 0, the sort
// buffers of a list of that many trees). Arena memory of the command.
void alloc_hybrid_buffers(int capacity);
// True when the tree (present entries masked of collapse marks) has an internal node other
// than the root: hybridization can find a piece in it.
bool tree_has_inner_node(const int32_t* tree);
// Taxon sets and sizes of the two trees into the buffers.
void hybrid_tree_sets(const int32_t* a, const int32_t* b);
// The piece pair of the two trees whose sets were just computed, with allowance L of unshared
// taxa; grows the allowance until a pair is found (the trees must have inner nodes), or gives
// x = -1 when none can be (incomplete trees sharing too few taxa). With report set, a progress
// line tells each growth of the allowance.
hybrid_piece select_hybrid_piece(const int32_t* a, const int32_t* b, int allowance, bool report);
// Writes into dest the tree b with its piece p.y replaced by tree a's piece p.x (canonical
// numbering; the taxa of y not in x are left out).
void build_hybrid(const int32_t* a, const int32_t* b, const hybrid_piece& p, int32_t* dest);
// Completes (and, with swap, swaps by TBR) a hybrid, puts it in canonical collapsed form and
// returns its score (1e10 when a stop request came before the swap).
double complete_and_swap_hybrid(int32_t* tree, int swap);
// Reorders the contents of the first n trees by score (ties in shuffled order).
void sort_trees_by_score(int n, int32_t** trees);
// Rounds of per_round hybridizations over the first count trees of the list of capacity
// entries (the entries after the set are free slots). Returns the best score; count returns
// the size of the final set. A bound of 0 or more ends the run when it is reached. When the
// list cannot keep two free entries the search ends with the buffer-full report.
double hybridize_trees(int& count, int32_t** trees, int per_round, int capacity, int swap,
                       double bound);

// "hybrid": the two hybrids of a pair of stored trees, or the completion of one tree.
void cmd_hybrid();

}  // namespace zem
