// Sector re-packing: a sector's reduced data built from the packed whole data (only the fields
// informative among the sector's terminals, their states recoded), the packed-state globals
// pointed at it, and the test that leaves out Sankoff characters whose cost cannot differ
// between trees of the sector. The sector callers fill sectonod first; restoring the saved
// packed state (save_packed_state 1) gives the whole data back.
#pragma once
#include "engine/packed.h"
#include <cstdint>

namespace zem {

// 0: not re-packed (more terminals than half the taxa, or nothing informative); the whole
// packed state is saved all the same unless n was too large. 1: the search runs on the
// reduced data, evaluators installed.
int pack_sector_data(int n);
// Its steps.
void repack_sector_matrix(int n);
struct pack_rec;
void pack_sector_terminals(const pack_rec& e, int w, int b, int s);
void sector_pointer_setup();

// A Sankoff character left out of the sector by the state-tree test.
extern int wiped_some_sankoff;
// The continuous characters kept for the sector: their number and whole-data indices.
extern int numcontform;
extern int32_t* contformlist;

// 1 when Sankoff character `index` (among the whole data's Sankoff characters, slot record
// `record`) can still cost differently on trees of the n sector terminals (sectonod).
int sankoff_state_reduction(int index, int n, const indcc_rec* record);
// The cost of the cheapest tree of states found that holds the needed states (32700 when the
// character has no states); root_states limits the root under asymmetric costs with ancestral
// states.
uint32_t sankoff_reduce_states(uint32_t needed, const indcc_rec* record, uint32_t root_states,
                               int n);
// Gives back the scratch the test took from the arena (once per re-pack).
void sankoff_reduction_release();

}  // namespace zem
