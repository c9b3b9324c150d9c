// Sectorial searches as their drivers see them: the analysis of one sector, the per-tree
// routine of random sectors and the command "sectsch" with its settings report.
#pragma once
#include <cstdint>

namespace zem {

// The sector's score before its analysis minus the best found (built-in strategies).
extern double minianal_score_gain;
// Best score of the outermost search while sectors are analysed by the user's commands.
extern double grand_overall_bestscore;
// The current size of random sectors and its number of selections.
extern int sscursize, ssmaxsels;
// Sectors analysed and sectors put back better since the counts were last cleared (for
// benchmarks and tests).
extern uint64_t sectors_analysed, sectors_accepted;
// The per-tree routine "sectsch" applies: improves the tree in place, returns its score.
extern double (*sector_routine_fn)(int32_t*);

// Searches the sector set up as reduced data for a better sector tree; 1 when sectree was
// replaced.
int analyse_sector(int user);
// Random sectors of growing size over one tree (it may be anx); returns its score. Trees of
// fewer than 8 taxa come back unchanged.
double sector_search_rss(int32_t* tree);

// sectsch [; | = options | : options]
void cmd_sectsch();
void sectsch_settings_report();

}  // namespace zem
