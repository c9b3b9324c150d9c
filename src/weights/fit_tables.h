// The implied-weighting fit tables read by every scorer: the fit of h extra steps is looked up
// in a table, never computed from the formula at the point of use. No output here but the
// warning about a rounded constant-weight factor and the note of a dropped user function.
#pragma once
#include <cstdint>

namespace zem {

// The report form, for full optimization, fit totals, soft polytomies and reports: globmaxh + 1
// entries indexed by extra steps. prepare_optimization builds it just before it locks opttag,
// and it is valid only while opttag holds.
extern double* fitf;
extern int globmaxh;

// Builds the report form from the low end of the arena and returns its largest index h; sets
// globmaxh (outside sector recursion), and under extended implied weighting xdovodu_factor.
// Every character that enters a full optimization can reach at most fitf[h]: the caller has
// brought minimum and maximum steps up to date. With use_user_size and data read under
// implied weighting, the table is at least as long as a user weighting function. Call it only
// where the table then gets locked (or while neither opttag nor schtag holds).
int build_weight_table(int use_user_size);
// The fit of h extra steps from the report form; past the table's end a user function keeps
// its last value and the default function is computed (a character can pass the table only
// through steps the tables were not sized for).
double fit_of(int64_t h);
// The fit of one extra step under the weighting function in force (the user function or the
// concavity), what fitf[1] and search_fitf[steps_offset + 1] hold; it needs neither table, so
// it can be read after their locks were given back.
double one_extra_step_fit();

// The same function built for one report: scratch from the arena's low end, released after the
// command; nothing global is touched, so the locked tables stay as they are.
struct weight_table_rec {
    double* fit;     // fit[0 .. h]
    int h;           // largest index
    double xfactor;  // cost of a constant-weight step under extended implied weighting
};
weight_table_rec scratch_weight_table(int use_user_size);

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
// Builds the search form for the slots being packed, ntax taxa in the packed data.
void build_fit_tables(const fit_slot_rec* slots, int nslots, int ntax);

// One character's own fit table under several concavities (or a stretched user function).
// Report form (out_diff null): indexed by extra steps. Search form: offset by steps_offset,
// with its difference table. Nothing is built (the outputs become null, 0 returned) for an
// inactive character, a constant-weight one or one in a packed weighting set; otherwise the
// number of entries is returned.
int char_fit_tables(double** out_fit, int c, double** out_diff);

}  // namespace zem
