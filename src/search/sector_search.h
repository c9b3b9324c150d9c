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

// Constrained sectors (the unresolved groups of the tree constraint), exclusive sectors (rounds
// of chunks covering the tree; one round), and the one sector around dss_center; the same
// contract. The constrained routine works on anx itself.
double sector_search_css(int32_t* tree);
double sector_search_xss(int32_t* tree);
double sector_search_xss_serial(int user, int32_t* tree, int tbr_flag);
double sector_search_dss(int32_t* tree);
// Chunks asked for in the current exclusive round; set when a round replaced a sector; the
// terminals of the last diameter sector.
extern int serial_xss_numchunks, did_serial_changes, dss_sizewas;

// ---- What the per-tree routines share around one sector ----------------------------------
// Room for the counters (arena low end) when the checks are on under implied weights, else
// null; sector_read_counters fills it (nothing for null).
int32_t* sector_counter_snapshot();
void sector_read_counters(int32_t* to);
// After a selection that set nothing up: the arena back to ramwasat and the whole tree's sets
// and counters repaired.
void sector_not_selected();
// The checks of a sector searched on the whole tree (debug builds and tests).
void sector_check_whole_tree_search();
// Whether two scores the sector checks compare differ beyond the rounding of their sums.
bool sector_scores_differ(double a, double b);
// The whole tree's score after an accepted sector of n terminals was put back (from the
// counts when counts, else rescored); with undo, a tree made worse by Sankoff states left out
// of the reduced data goes back as it was and kept comes out false.
double sector_accepted_score(double cur, int n, bool counts, bool undo, bool* kept);
// Analyses the sector set up and puts it back (the checks of a sector searched on the whole
// tree, the counts of sectors analysed and accepted): its terminals, whether the whole tree's
// score can come from the counts, and whether the sector tree was replaced.
struct sector_outcome {
    int n = 0;
    // The sector's own terminals (n is the whole tree's when the sector was searched on it).
    int terminals = 0;
    bool counts = false;
    int replaced = 0;
};
sector_outcome analyse_and_reinsert_sector(int user);
// The memory mark a sector routine gives back to when it ends, and the giving back: above the
// data packed again when a recursion level left them locked higher.
char* sector_memory_base();
void release_sector_memory(char* base);
// The whole tree's sets and counters after a rejected sector; its score.
double sector_rejected_score(double cur, bool counts, const int32_t* counters_before);

// sectsch [; | = options | : options]
void cmd_sectsch();
void sectsch_settings_report();

}  // namespace zem
