// The continuations of a bounded insertion evaluation over the blocks beside the packed words:
// 16- and 32-bit fields, Sankoff characters and continuous intervals, for linear weights and
// for implied weighting. They read the sets and counters only; no allocation, no output.
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/fit_table_state.h"
#include "engine/join_sides.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/unpacked_costs.h"
#include "engine/weighting_state.h"
#include <cstdint>

namespace zem {

using namespace unpacked;

namespace {

// The 16/32-bit fields and the Sankoff characters under linear weights; false as soon as the
// count passes t.
bool linear_fields(const join_sides& j, int64_t& count, int64_t t) {
    for (int i = 0; i < nc16; ++i) {
        if (field16(j.x, i) & (field16(j.ya, i) | field16(j.yb, i))) continue;
        count += indcc[slot16(i)].weight;
        if (count > t) return false;
    }
    for (int i = 0; i < nc32; ++i) {
        if (field32(j.x, i) & (field32(j.ya, i) | field32(j.yb, i))) continue;
        count += indcc[slot32(i)].weight;
        if (count > t) return false;
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
        if (san_field(j.xs, k) & (san_field(j.ysa, k) | san_field(j.ysb, k))) continue;
        const indcc_rec& r = indcc[san_slot(k)];
        count += static_cast<int64_t>(r.weight) * sankoff_join_cost(r, j.u[k], j.ta[k], j.tb[k]);
        if (count > t) return false;
    }
    return true;
}

// Continuous characters under linear weights, from eval_cost. The lengths are thousandths; a
// score within the bound must stay below the next whole step above the best (bound - 0.999).
// The three-array member allows one thousandth more, since it only bounds the joins from below.
bool linear_continuous(const join_sides& j, bool two_branches) {
    if (!num_cont) return true;
    int64_t limit = 2147483647;
    if (eval_bound < EVAL_NO_BOUND) {
        const double l = eval_bound - 0.999;
        if (eval_cost > l) return false;
        limit = static_cast<int64_t>((l - eval_cost) * 1000) + (two_branches ? 1 : 0);
    }
    int64_t extra = 0;
    for (int c = 0; c < num_cont; ++c) {
        const uint32_t gap =
            two_branches ? cont_gap2(j.cl[c], j.cta[c], j.ctb[c]) : cont_gap(j.cl[c], j.cta[c]);
        if (!gap) continue;
        extra += static_cast<int64_t>(contcodes[c].weight) * gap;
        if (extra > limit) return false;
    }
    if (two_branches)
        eval_cost += static_cast<double>(extra) / 1000;
    else
        eval_cost = static_cast<double>(static_cast<int64_t>(eval_cost * 1000) + extra) / 1000;
    return true;
}

void linear_member(const join_sides& j, bool two_branches) {
    eval_done = 0;
    int64_t count = static_cast<int64_t>(eval_cost);
    const int64_t t = static_cast<int64_t>(eval_bound);
    if (!linear_fields(j, count, t)) return;
    eval_cost = static_cast<double>(count);
    if (!linear_continuous(j, two_branches)) return;
    if (inappnucs > 0) {
        eval_cost = j.mode < 0 ? nuc_insert_cost(j.na, j.nb, j.nc, eval_cost, eval_bound)
                               : nuc_insert_cost_prepared(j.na, j.nb, j.mode, engine_in_search,
                                                          eval_cost, eval_bound);
        if (eval_cost > eval_bound) return;
    }
    eval_done = 1;
}

// Implied weighting: the fit each character gains with the join, summed from eval_cost; false
// as soon as the sum passes the bound. With presplit set, asymmetric Sankoff characters count
// from their steps before the clip (numpist).
bool implied_sum(const join_sides& j, double& sum, bool presplit, bool two_branches) {
    for (int i = 0; i < nc16; ++i) {
        if (field16(j.x, i) & (field16(j.ya, i) | field16(j.yb, i))) continue;
        const indcc_rec& r = indcc[slot16(i)];
        sum += r.weight * fitdiff_table[r.steps];
        if (sum > eval_bound) return false;
    }
    for (int i = 0; i < nc32; ++i) {
        if (field32(j.x, i) & (field32(j.ya, i) | field32(j.yb, i))) continue;
        const indcc_rec& r = indcc[slot32(i)];
        sum += r.weight * fitdiff_table[r.steps];
        if (sum > eval_bound) return false;
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
        if (san_field(j.xs, k) & (san_field(j.ysa, k) | san_field(j.ysb, k))) continue;
        const indcc_rec& r = indcc[san_slot(k)];
        const double mn = sankoff_join_cost(r, j.u[k], j.ta[k], j.tb[k]);
        const double c = presplit && r.asymmetric && numpist ? numpist[k] : r.steps;
        sum += r.weight *
               (implied_of(c + mn, least_cost(r), konk) - implied_of(c, least_cost(r), konk));
        if (sum > eval_bound) return false;
    }
    for (int i = 0; i < num_cont; ++i) {
        const uint32_t gap =
            two_branches ? cont_gap2(j.cl[i], j.cta[i], j.ctb[i]) : cont_gap(j.cl[i], j.cta[i]);
        if (!gap) continue;
        const contcode_rec& r = contcodes[i];
        const double c = r.steps;
        sum += r.weight * (implied_of(c + gap, 1000, konk) - implied_of(c, 1000, konk));
        if (sum > eval_bound) return false;
    }
    return true;
}

void implied_member(const join_sides& j, bool presplit, bool two_branches) {
    eval_done = 0;
    double sum = eval_cost;
    if (!implied_sum(j, sum, presplit, two_branches)) return;
    eval_cost = sum;
    if (inappnucs > 0) {
        eval_cost = j.mode < 0 ? nuc_insert_cost_iw(j.na, j.nb, j.nc, eval_cost, eval_bound)
                               : nuc_insert_cost_prepared_iw(j.na, j.nb, j.mode,
                                                             engine_in_search, eval_cost,
                                                             eval_bound);
        if (eval_cost > eval_bound) return;
    }
    eval_done = 1;
}

}  // namespace

void unpacked_ins_cost(int clipped, int end1, int end2) {
    linear_member(three_sides(clipped, end1, end2), true);
}

void unpacked_ins_cost_fixed(int clipped_side, int target_side, int mode) {
    linear_member(prepared_sides(clipped_side, target_side, mode), false);
}

void unpacked_ins_cost_iw(int clipped, int end1, int end2) {
    implied_member(three_sides(clipped, end1, end2), false, true);
}

void unpacked_ins_cost_iw_fixed(int clipped_side, int target_side, int mode) {
    implied_member(prepared_sides(clipped_side, target_side, mode), engine_in_search != 0, false);
}

}  // namespace zem
