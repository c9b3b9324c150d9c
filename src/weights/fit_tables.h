// The implied-weighting fit tables read by every scorer: the fit of h extra steps is looked up
// in a table, never computed from the formula at the point of use. No output here but the
// warning about a rounded constant-weight factor and the note of a dropped user function. The
// tables themselves are declared with the engine (engine/fit_table_state.h).
#pragma once
#include "engine/fit_table_state.h"
#include <cstdint>

namespace zem {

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

// Builds the search form for the slots being packed, ntax taxa in the packed data.
void build_fit_tables(const fit_slot_rec* slots, int nslots, int ntax);

// One character's own fit table under several concavities (or a stretched user function).
// Report form (out_diff null): indexed by extra steps. Search form: offset by steps_offset,
// with its difference table. Nothing is built (the outputs become null, 0 returned) for an
// inactive character, a constant-weight one or one in a packed weighting set; otherwise the
// number of entries is returned.
int char_fit_tables(double** out_fit, int c, double** out_diff);

}  // namespace zem
