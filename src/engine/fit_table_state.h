// The implied-weighting fit tables the engine's scorers read, and the row through which the
// engine calls the weighting side that builds them (weights/fit_tables.h). Declarations only.
#pragma once
#include <cstdint>

namespace zem {

// The report form, for full optimization, fit totals, soft polytomies and reports: globmaxh + 1
// entries indexed by extra steps. prepare_optimization builds it just before it locks opttag,
// and it is valid only while opttag holds.
extern double* fitf;
extern int globmaxh;

// The search form, built when the data are packed for a search and valid while that packing's
// lock (schtag) holds: search_fit_entries entries each, indexed by a step counter = extra
// steps + steps_offset (entries 0 .. steps_offset hold 0). fitdiff_table[i] is the cost of one
// more step at counter i. xfitf and xfitdif are the same for constant-weight characters
// (extended implied weighting only; null otherwise).
extern double* search_fitf;
extern double* fitdiff_table;
extern double* xfitf;
extern double* xfitdif;
extern int search_fit_entries;
// The largest minimum steps among the packed non-Sankoff characters (0 if none is positive).
extern int steps_offset;
inline int get_steps_offset() { return steps_offset; }
inline void clear_steps_offset() { steps_offset = 0; }

// What the packer knows of each packed non-Sankoff character slot.
struct fit_slot_rec {
    int32_t min_steps;   // its minimum possible steps
    int32_t base_steps;  // steps fixed outside the packed tree (internal steps included)
};
// The weighting side's table routines as the engine calls them (the same routines,
// weights/fit_tables.h); the row is defined and filled by weights/fit_tables.cpp.
struct fit_table_row {
    int (*build_weight_table)(int use_user_size);
    double (*fit_of)(int64_t h);
    double (*one_extra_step_fit)();
    void (*build_fit_tables)(const fit_slot_rec* slots, int nslots, int ntax);
    int (*char_fit_tables)(double** out_fit, int c, double** out_diff);
};
extern const fit_table_row fit_table_calls;

}  // namespace zem
