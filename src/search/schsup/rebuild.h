// Rebuilding: cycles that clip a random set of terminals or small clades from a tree, re-add
// them at their best places and swap the result with TBR, keeping the best (or all) trees in
// the tree buffer, optionally alternating with rounds of hybridization of the trees found.
#pragma once
#include <cstdint>

namespace zem {

extern int rebuild_cycles, rebuild_maxclip, rebuild_abs_clips, rebuild_abs_min, rebuild_abs_max;
extern int rebuild_maxsz, rebuild_ancestors_first, rebuild_reset, rebuild_numhybrid;
extern int rebuild_samplesize, rebuild_keepalltrees, rebuild_dumpexcess;
extern double excess_to_reset, rebuild_giveupscore;
extern int rebuildsdone, hybrid_cycles_done;
extern double* rebuild_scores;

// One clip, re-add and swap cycle of the working tree; its score (1e10 when stopped while
// re-adding).
double rebuild_cycle(int32_t* tree);
// Runs the cycles on tree with list the tree buffer's slots; count holds the trees in the list
// on entry and returns the number added (negative when the list was cut back). Returns the
// best score; a full list stops the run with the buffer-full report.
double rebuild_loop(int32_t* tree, int32_t** list, int& count, int cycles, double giveup);
// The scores of the list's trees (maxtrees entries, arena memory of the command).
void alloc_rebuild_scores();
int rebuild_options();
void rebuild_settings_report();
// rebuild [= options | : options | ;]
void cmd_rebuild();

}  // namespace zem
