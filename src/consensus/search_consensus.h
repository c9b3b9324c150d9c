// The strict consensus of the trees a search or a replicate has just produced, for the search
// and resampling drivers and the slaves: silent, never interrupted, collapsed by the rule in
// force. Also the conversion of a packed tree back to the data set's numbering. No drawing.
#pragma once
#include <cstdint>

namespace zem {

// The strict consensus of all trees_in_mem stored trees into out (nodz entries). taxon_flags
// (one byte per taxon, above 0: left out; may be null) come back reduced modulo 2. With
// collapse set the trees count as collapsed by the rule in force; under collapsing by
// swapping during a search on a subset of the taxa the work is done in packed numbering and
// out is given back in the data set's. Leaves silent at 7; restores the other settings.
void search_consensus(int32_t* out, int8_t* taxon_flags, int collapse);
// The same for n trees in packed numbering (always collapsed); out stays in packed numbering
// and trees_are_packed stays set.
void search_consensus_packed(int32_t* out, int32_t** trees, int n, int8_t* taxon_flags);
// A tree of packed numbering rewritten in place in the data set's numbering (nodz entries);
// taxa that are not packed, or absent from the tree, get ancestor 0.
void unpack_tree_numbering(int32_t* tree);
// Every flag modulo 2: removes the unshared marks the exclusion step adds (nt flags).
void clear_unshared_marks(int8_t* taxon_flags);

}  // namespace zem
