// The fixed-pinion search: the command "pfijo" with its settings, the search loop over one
// tree, and its cycle, which re-solves each chunk of the tree on reduced data whose border
// states are drawn at random from other nodes.
#pragma once
#include <cstdint>

namespace zem {

// ---- Settings (program-wide, start values as at start-up) -------------------------------
extern int ratss_chunksize;             // approximate taxa per chunk
extern double ratssconcav;              // H, the constant of the border HTUs' draw (1000 - 10 K)
extern int ratssminsels;                // cycles per tree
extern int ratss_driftcycles;           // drifting steps after each cycle
extern double ratss_fitd, ratss_rfitd;  // fit differences drifting accepts
extern int ratss_autofuse;              // fuse the trees found every this many cycles (0 never)
extern int ratss_autofuse_fuses;        // rounds of each auto-fusing
extern int ratssgoback;                 // back to the best tree when a drifting step ends worse
extern int ratss_keepall;               // 0: the trees are checked at the end and the best kept

// pfijo [N] [; | = options | : options]
void cmd_pfijo();
// The settings report (a line end first).
void pfijo_settings_report();
// The four counts of the report: over R = 0..99, v = 100 H / (R + H + 1) falls at 0 or less,
// 1-2, 3-6 or 7-15.
void pfijo_htu_counts(double h, int counts[4]);

// The fixed-pinion search on one tree (work, hinod entries in packed numbering; slot the
// stored tree it came from). Returns the best score (1e13 when no cycle ran); work then holds
// the tree to keep in the slot.
double pfijo_search(int32_t* work, int32_t* slot);
// One cycle: every chunk of work re-solved on perturbed reduced data and put back; work and
// anx then hold the perturbed tree.
void pfijo_cycle(int32_t* work);
// The chunk listed from top (count waglist entries) as reduced data with perturbed border
// states: 1 when they are in force and the sector tree is extracted, 0 when it is refused.
int pfijo_sector(int top, int count);

}  // namespace zem
