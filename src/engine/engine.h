// The optimization engine as the interpreter sees it.
#pragma once
#include <cstdint>
#include "engine/engine_interp_state.h"

namespace zem {

extern int disable_existing_links;  // links in force are ignored by the packing (a task gets it)

void restore_char_weights();

// The working ancestor vector while a search's tree is in use, else nullptr.
int32_t* get_current_tree();

// Full optimization of stored trees (fullopt.cpp; the rest of its interface in fullopt.h):
// prepare_optimization once after the data or settings changed (nothing while opttag holds
// its set-up), then per tree full_tree_score, or optimize_tree when every character must be
// optimized on its own (mapping, reconstructions). Refused before any data are read.
void prepare_optimization();
void optimize_tree(int32_t* tree);
void downpass_all_chars(int32_t* tree);
// The score of a stored tree by full optimization, after prepare_optimization.
double full_tree_score(int32_t* tree);
// Set by the callers of full_tree_score around the call when the steps of complexes of
// linked characters must be shared out to their member characters.
extern int must_allocate_linksteps;


// Set by every matrix reader: the pass routines for the cell width, the node-cluster size.
extern int clustersize;
void set_char_passes();
void set_clustersize_for_nt();
}  // namespace zem
