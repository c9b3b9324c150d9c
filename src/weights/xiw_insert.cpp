// The insertion evaluators of extended implied weighting: the bounded cost in fit of joining a
// clipped subtree to a branch, over the packed words (ins_cost_xiw, ins_cost_xiw_fixed) and,
// continuing their total, over the 16/32-bit fields, Sankoff and continuous characters. Every
// character is weighted by its own concavity, at a constant weight or through its weighting
// set, whose working copies the generation stamp keeps per move. No allocation, no output.
#include "engine/evaluators.h"
#include "engine/join_sides.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/unpacked_costs.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"

namespace zem {

using namespace unpacked;

namespace {

// The packed words: get(w) is the word whose empty fields cost a step. The total is compared
// with the bound after every addition; a total equal to the bound is within it.
template <class Get> inline void xiw_packed_walk(Get get) {
    const xiw_insert_gain gain;
    eval_done = 0;
    const double bound = eval_bound;
    double sum = 0;
    if (!pass_words::each_empty_packed_field_while(
            nc2, nc4, nc8, get, [&](int s) __attribute__((always_inline)) {
                sum += gain(s);
                return sum <= bound;
            }))
        return;
    eval_cost = sum;
    eval_done = 1;
}

// One more step of a 16- or 32-bit slot.
inline double xiw_wide_step(const indcc_rec& r, uint32_t gen) {
    const int32_t code = r.set_code;
    if (!code) return r.weight * xiw_own_diff(r)[r.steps];
    if (xiw_fixed_field(code)) return r.weight * xfitdif[r.steps];
    return xiw_set_step(xdovodu_setlist[xiw_set_of(code)], gen, r.weight);
}

// The unpacked blocks, summed from eval_cost; false as soon as the sum passes the bound. With
// presplit set (a swapper trying rerootings), asymmetric Sankoff characters count from their
// steps for the rerooting under way (numpist).
bool xiw_unpacked_sum(const join_sides& j, double& sum, bool presplit, bool two_branches) {
    const uint32_t gen = xdovodu_updated;
    const double bound = eval_bound;
    for (int i = 0; i < nc16; ++i) {
        if (field16(j.x, i) & (field16(j.ya, i) | field16(j.yb, i))) continue;
        sum += xiw_wide_step(indcc[slot16(i)], gen);
        if (sum > bound) return false;
    }
    for (int i = 0; i < nc32; ++i) {
        if (field32(j.x, i) & (field32(j.ya, i) | field32(j.yb, i))) continue;
        sum += xiw_wide_step(indcc[slot32(i)], gen);
        if (sum > bound) return false;
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
        if (san_field(j.xs, k) & (san_field(j.ysa, k) | san_field(j.ysb, k))) continue;
        const indcc_rec& r = indcc[san_slot(k)];
        const double d = sankoff_join_cost(r, j.u[k], j.ta[k], j.tb[k]);
        const bool rerooted = presplit && r.asymmetric && numpist;
        const double p = rerooted ? numpist[k] : r.steps;
        const int32_t code = r.set_code;
        if (code <= XIW_CODE_FIXED_LOW) {
            const double l = code ? code : 1;
            sum += r.weight * (xiw_own_fit((p + d) / l, r) - xiw_own_fit(p / l, r));
        } else if (xiw_fixed_sankoff(code)) {
            sum += r.weight * d * xdovodu_factor;
        } else {
            const double g = r.weight * (rerooted ? d + p - r.steps : d);
            sum += xiw_set_step(xdovodu_setlist[xiw_set_of(code)], gen, g);
        }
        if (sum > bound) return false;
    }
    for (int i = 0; i < num_cont; ++i) {
        const uint32_t gap =
            two_branches ? cont_gap2(j.cl[i], j.cta[i], j.ctb[i]) : cont_gap(j.cl[i], j.cta[i]);
        if (!gap) continue;
        const contcode_rec& r = contcodes[i];
        const double w = r.weight, c = r.steps;
        if (xiw_member(r.set_code))
            sum += xiw_set_step(xdovodu_setlist[xiw_set_of(r.set_code)], gen, w * gap / 1000);
        else if (xiw_fixed_field(r.set_code))
            sum += w * gap / 1000 * xdovodu_factor;
        else
            sum += w * (xiw_own_fit((c + gap) / 1000, r) - xiw_own_fit(c / 1000, r));
        if (sum > bound) return false;
    }
    return true;
}

// The complexes' joins, summed on: to their sets, at a constant weight or by their own
// concavity; a prepared join with presplit set counts a directional complex from its length
// for the rerooting under way. False as soon as the sum passes the bound.
bool xiw_complexes_sum(const join_sides& j, double& sum, bool presplit) {
    const uint32_t gen = xdovodu_updated;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        if (x.total_weight <= 0) continue;
        const bool three = j.mode < 0;
        const uint32_t d = three ? nuc_three_join_steps(j.na, j.nb, j.nc, k)
                                 : nuc_prepared_join_steps(j.na, j.nb, j.mode, presplit, k);
        if (!d) continue;
        const double L =
            three ? x.cur_length : nuc_prepared_fit_base(k, j.mode == 0 ? presplit : 1);
        const int set = nuc_xiw_set(k);
        if (set >= 0)
            sum += xiw_set_step(xdovodu_setlist[set], gen,
                                nuc_xiw_set_h(k, L + d) - nuc_xiw_set_h(k, x.cur_length));
        else
            sum += nuc_xiw_fit(k, L + d) - nuc_xiw_fit(k, L);
        if (sum > eval_bound) return false;
    }
    return true;
}

void xiw_unpacked_member(const join_sides& j, bool presplit, bool two_branches) {
    eval_done = 0;
    double sum = eval_cost;
    if (!xiw_unpacked_sum(j, sum, presplit, two_branches)) return;
    if (inappnucs > 0 && !xiw_complexes_sum(j, sum, presplit)) return;
    eval_cost = sum;
    eval_done = 1;
}

}  // namespace

void ins_cost_xiw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    xiw_packed_walk([=](int w) { return (end1[w] | end2[w]) & clip[w]; });
}

void ins_cost_xiw_fixed() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    xiw_packed_walk([=](int w) { return c[w] & b[w]; });
}

void unpacked_ins_cost_xiw(int clipped, int end1, int end2) {
    xiw_unpacked_member(three_sides(clipped, end1, end2), false, true);
}

void unpacked_ins_cost_xiw_fixed(int clipped_side, int target_side, int mode) {
    xiw_unpacked_member(prepared_sides(clipped_side, target_side, mode), engine_in_search != 0,
                        false);
}

}  // namespace zem
