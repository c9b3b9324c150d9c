// The weighting sets as the move evaluators of extended implied weighting see them: the
// set-fit rule, the generation stamps that make a set's working copies stale between moves, and
// the fit function of the characters weighted by their own concavity outside the tables.
// Inline and allocation-free: read for every step of every move evaluated (the few routines
// not inline are in xiw_weight_sets.cpp).
#pragma once
#include "engine/evaluators.h"
#include "engine/fit_table_state.h"
#include "engine/packed.h"
#include "engine/weighting_state.h"
#include <algorithm>
#include <cstdint>

namespace zem {

// The number of the move being evaluated; a set whose stamp differs has not been touched by
// it. The clip-step routines set it to 0; it restarts at 0 before reaching XIW_GENERATIONS.
extern uint32_t xdovodu_updated;
constexpr uint32_t XIW_GENERATIONS = 1000000000u;
// The sets' part of the fit lost at the clip under way (fit before minus fit after).
extern double xdovodu_rfd_setdiff;

// Every set: stamp 0, working copies from the current homoplasy and fit.
void xiw_reset_set_stamps();
// Every set's fit from its current homoplasy, stamps and working copies reset; the sum of the
// fits lost (old fit minus new) goes to xdovodu_rfd_setdiff and is returned.
double xiw_recompute_sets();
// The sum of the sets' fits, each recomputed from its current homoplasy and stored.
double xiw_sets_fit_sum();

// The fit of set s at summed homoplasy h: its own table at the truncated homoplasy under a
// user weighting function, else n (h/n) / (k + h/n), with the set's own concavity and factor
// when characters have their own concavities.
inline double xiw_set_fit_at(const weight_set_rec& s, double h) {
    if (userdef_weighting_func && s.fit_table) {
        int64_t i = h > 0 ? static_cast<int64_t>(h) : 0;
        return s.fit_table[std::min<int64_t>(i, int64_t{s.m} + 1)];
    }
    if (h <= 0 || !s.n) return 0.0;
    // n (h/n) / (k + h/n) with one division: read for every step of a set member.
    const double n = s.n;
    if (multik_is_on && s.k > 0) return n * s.kfactor * h / (n * s.k + h);
    return n * h / (n * konk + h);
}

// Opens a new generation of working copies (the next move); every set is reset when the
// count would reach XIW_GENERATIONS.
inline uint32_t xiw_next_generation() {
    if (++xdovodu_updated == XIW_GENERATIONS) {
        xdovodu_updated = 0;
        xiw_reset_set_stamps();
    }
    return xdovodu_updated;
}

// Set s gains homoplasy g in the move of generation gen: its working copies start from the
// current values the first time the move touches it. Returns the change of its fit.
__attribute__((always_inline)) inline double xiw_set_step(weight_set_rec& s, uint32_t gen,
                                                          double g) {
    if (s.stamp != gen) {
        s.stamp = gen;
        s.work_fit = s.fit;
        s.work_h = s.h;
    }
    s.work_h += g;
    const double before = s.work_fit;
    s.work_fit = xiw_set_fit_at(s, s.work_h);
    return s.work_fit - before;
}

// The fit of z (homoplasy in units of a step) of a character weighted by its own concavity
// outside the tables (Sankoff, continuous): z / (konk + z), or with several concavities
// factor z / (k + z) with the character's own k and factor; 0 for z not above 0.
inline double xiw_own_fit(double z, double k, double factor) {
    if (z <= 0) return 0.0;
    if (multik_is_on) return factor * z / (k + z);
    return z / (konk + z);
}
inline double xiw_own_fit(double z, const indcc_rec& r) {
    return xiw_own_fit(z, r.concavity, r.concavity_ratio);
}
inline double xiw_own_fit(double z, const contcode_rec& r) {
    return xiw_own_fit(z, r.concavity, r.concavity_ratio);
}

// The fit-difference table of a packed, 16- or 32-bit slot weighted by its own concavity.
inline const double* xiw_own_diff(const indcc_rec& r) {
    return multik_is_on && r.fitdiff_table ? r.fitdiff_table : fitdiff_table;
}
inline const double* xiw_own_table(const indcc_rec& r) {
    return multik_is_on && r.fit_table ? r.fit_table : search_fitf;
}

// ---- The packed slots, one empty field at a time (every kernel level walks the fields in
// slot order and calls these, so that sums add up in the same order at every level)

// The fit one more step of a packed slot adds to an insertion: its own or the constant-weight
// table at its counter, or (a set member) its set's change in the working copies of the move.
struct xiw_insert_gain {
    uint32_t gen;
    bool own_tables = multik_is_on != 0;
    const double* diff = fitdiff_table;
    const double* xdiff = xfitdif;
    weight_set_rec* sets = xdovodu_setlist;
    const indcc_rec* rec = indcc;
    // Opens the move's generation of working copies.
    xiw_insert_gain() : gen(xdovodu_numpacksets ? xiw_next_generation() : xdovodu_updated) {}
    // Always inline: the wide kernel levels call it from code built for their instruction sets.
    __attribute__((always_inline)) double operator()(int s) const {
        const indcc_rec& r = rec[s];
        const int32_t code = r.set_code;
        if (!code) return r.weight * (own_tables ? r.fitdiff_table : diff)[r.steps];
        if (code < XIW_CODE_MEMBER_LOW) return r.weight * xdiff[r.steps];
        return xiw_set_step(sets[xiw_set_of(code)], gen, r.weight);
    }
};

// One step less in a packed, 16- or 32-bit slot whose counter has just been lowered: the fit
// it saves, or (a set member) its weight off its set's homoplasy.
__attribute__((always_inline)) inline double xiw_lose_step(const indcc_rec& r) {
    const int32_t code = r.set_code;
    if (!code) return r.weight * xiw_own_diff(r)[r.steps];
    if (xiw_fixed_field(code)) return r.weight * xfitdif[r.steps];
    xdovodu_setlist[xiw_set_of(code)].h -= r.weight;
    return 0.0;
}

// Ends clip_steps_xiw once the packed words' counters went down, with the fit this saved: the
// sets' fits afresh when no other block follows, the move count reset, eval_cost.
void xiw_clip_steps_done(double lost);

}  // namespace zem
