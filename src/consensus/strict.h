// The strict consensus of a set of trees: the standard algorithm on the group table and the
// low-memory one that needs no taxon sets, and the choice between them. Writes only the
// result vector and, once, the note on the alternative algorithm.
#pragma once
#include <cstdint>

namespace zem {

// 1 (the start value): the low-memory algorithm always; 0: only when memory is short.
extern int use_low_budget_only;
// The note on the alternative algorithm has been printed.
extern int alt_note_shown;

// The strict consensus of the trees whose flag is >= 1 (all when tree_flags is null) into
// out, canonically numbered, taxa flagged above 0 in taxon_flags absent (unshared taxa are
// added to the flags first). Mode 0 plain; 1 computes over the packed taxa when the collapse
// rule swaps; 2 the caller prepared the taxon flags (low-memory algorithm only).
void strict_consensus(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                      int8_t* taxon_flags, int mode);
void strict_consensus_all(int32_t** trees, int32_t* out, int n, int8_t* taxon_flags, int mode);
void strict_consensus_lowmem(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                             int8_t* taxon_flags, int mode);
// The standard algorithm alone (strict_consensus chooses it when memory allows).
void strict_consensus_standard(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                               int8_t* taxon_flags, int mode);
// 1 when the free arena exceeds what the standard algorithm needs.
int enough_ram_for_consensus();
// The note that a low-memory algorithm runs because memory is short: printed once, unless the
// low-memory algorithms are preferred anyway.
void show_alt_consensus_note();

}  // namespace zem
