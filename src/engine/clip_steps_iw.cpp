// Implied weighting around a clip: taking the clipped subtree's steps out of the step counters
// (packed words, then the other blocks) with the fit this saves, and the fit of the whole data
// once the subtree is joined to a branch. Reads the sets; writes only counters and eval_cost.
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/fit_table_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/unpacked_costs.h"
#include "engine/weighting_state.h"
#include <bit>
#include <cstdint>

namespace zem {

using namespace unpacked;

namespace {

using pass_words::empty_field_bits;

// Calls f(slot) for every field of the packed words where a AND b is empty, in slot order.
template <class F> void each_empty_packed_field(const uint32_t* a, const uint32_t* b, F&& f) {
    pass_words::each_empty_packed_field(a, b, nc2, nc4, nc8, f);
}

// Unlike the walker above, f is also called for fields that intersect, and receives a second
// argument e, which ins_fit_iw adds to the slot's steps.
template <class F> void each_packed_field(const uint32_t* a, const uint32_t* b, F&& f) {
    pass_words::each_packed_field(a, b, nc2, nc4, nc8, f);
}

}  // namespace

// Run this before clip_steps_iw_wide: it starts the saving from zero and stores it in eval_cost,
// from which the wide part continues.
void clip_steps_iw() {
    double sum = 0;
    each_empty_packed_field(clip_set_words, branch_set_words, [&](int s) {
        indcc_rec& r = indcc[s];
        // The counter drops before the lookup because fitdiff_table is indexed by the steps left:
        // going from 5 to 4 reads entry 4.
        --r.steps;
        sum += r.weight * fitdiff_table[r.steps];
    });
    eval_cost = sum;
}

// Adds to eval_cost the savings of the blocks outside the packed words. It lowers the counters in
// place, so a second call for the same clip would take the steps out twice.
void clip_steps_iw_wide(int clipped, int node) {
    double sum = eval_cost;
    const uint32_t* x = pem[clipped].set[0];
    const uint32_t* y = pem[node].set[3];
    for (int i = 0; i < nc16; ++i) {
        // A shared state means the join cost no step: 0x0006 and 0x0003 share 0x0002 and are
        // skipped, while 0x0004 and 0x0003 share nothing and lose one.
        if (field16(x, i) & field16(y, i)) continue;
        indcc_rec& r = indcc[slot16(i)];
        --r.steps;
        sum += r.weight * fitdiff_table[r.steps];
    }
    for (int i = 0; i < nc32; ++i) {
        if (field32(x, i) & field32(y, i)) continue;
        indcc_rec& r = indcc[slot32(i)];
        --r.steps;
        sum += r.weight * fitdiff_table[r.steps];
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
        if (san_field(x, k) & san_field(y, k)) continue;
        indcc_rec& r = indcc[san_slot(k)];
        const int32_t* u = wkcostmat[clipped].row[0][k];
        const int32_t* t = wkcostmat[node].row[2][k];
        const int32_t mn = static_cast<int32_t>(sankoff_join_cost(r, u, t, t));
        // A Sankoff join can cost more than one step, so the one-step table does not serve. With 9
        // steps and a join cost of 3, the saving is the weight times implied_of at 9 minus
        // implied_of at 6.
        const double before = r.steps;
        r.steps -= mn;
        sum += r.weight *
               (implied_of(before, least_cost(r), konk) - implied_of(r.steps, least_cost(r), konk));
        // Indexed by the Sankoff order k, not by the counter slot.
        if (r.asymmetric && engine_in_search && numpistbas) numpistbas[k] = r.steps;
    }
    for (int i = 0; i < num_cont; ++i) {
        const uint32_t gap = cont_gap(contmat[clipped].set[0][i], contmat[node].set[2][i]);
        if (!gap) continue;
        contcode_rec& r = contcodes[i];
        const double before = r.steps;
        r.steps -= static_cast<int32_t>(gap);
        sum += r.weight * (implied_of(before, 1000, konk) - implied_of(r.steps, 1000, konk));
    }
    // The running sum goes in and the new total comes back, hence an assignment and not an
    // addition.
    if (inappnucs > 0) sum = nuc_clip_steps(clipped, node, engine_in_search, sum);
    eval_cost = sum;
}

// Expects counters already lowered for the clip and only reads them, so many branches can be tried
// in turn. The clipped side's sets and cost rows depend on whether a search is running; the node's
// do not.
double ins_fit_iw(int clipped, int node) {
    const bool in_search = engine_in_search != 0;
    const node_sets_rec& cs = pem[clipped];
    const uint32_t* x = in_search ? cs.set[3] : cs.set[0];
    // Used only for the Sankoff intersection test; the other fields keep x.
    const uint32_t* xs = in_search && have_asymmetric ? cs.set[4] : x;
    const uint32_t* y = pem[node].set[3];
    double fit = 0;
    each_packed_field(x, y, [&](int s, uint32_t e) {
        const indcc_rec& r = indcc[s];
        fit += r.weight * search_fitf[r.steps + e];
    });
    for (int i = 0; i < nc16; ++i) {
        const indcc_rec& r = indcc[slot16(i)];
        // With 4 steps left, a shared state reads entry 4 and an empty intersection entry 5.
        fit += r.weight * search_fitf[r.steps + ((field16(x, i) & field16(y, i)) ? 0 : 1)];
    }
    for (int i = 0; i < nc32; ++i) {
        const indcc_rec& r = indcc[slot32(i)];
        fit += r.weight * search_fitf[r.steps + ((field32(x, i) & field32(y, i)) ? 0 : 1)];
    }
    if (num_sankoff_chars) {
        const int urow = in_search ? (have_asymmetric ? 3 : 2) : 0;
        int32_t* const* u = wkcostmat[clipped].row[urow];
        int32_t* const* t = wkcostmat[node].row[2];
        for (int k = 0; k < num_sankoff_chars; ++k) {
            const indcc_rec& r = indcc[san_slot(k)];
            // The join cost is added to a local value, leaving the stored count intact for the
            // next branch.
            double s = in_search && r.asymmetric && numpist ? numpist[k] : r.steps;
            if (!(san_field(xs, k) & san_field(y, k))) s += sankoff_join_cost(r, u[k], t[k], t[k]);
            fit += r.weight * implied_of(s, least_cost(r), konk);
        }
    }
    if (num_cont) {
        const uint32_t* cl = contmat[clipped].set[in_search ? 2 : 0];
        const uint32_t* ct = contmat[node].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const contcode_rec& r = contcodes[i];
            // A zero gap is not skipped here, since the character's remaining steps still count
            // towards the whole fit.
            fit += r.weight * implied_of(r.steps + cont_gap(cl[i], ct[i]), 1000, konk);
        }
    }
    if (inappnucs > 0) fit += nuc_swap_fit_kernel(clipped, node, in_search ? 1 : 0);
    return fit;
}

// Nothing in the program calls these two; they keep counters of 2-bit slots by hand.
void lower_counters_2bit(const uint32_t* a, const uint32_t* b, int n, int32_t* counters) {
    // Each word holds 16 fields, and clearing the lowest marker moves on to the next empty one. In
    // word 2, a marker at bit 6 is field 3, so counter 35 changes.
    for (int w = 0; w < n; ++w)
        for (uint32_t m = empty_field_bits<2>(a[w] & b[w]); m; m &= m - 1)
            --counters[16 * w + std::countr_zero(m) / 2];
}

// Undoes lower_counters_2bit when given the same words and count.
void raise_counters_2bit(const uint32_t* a, const uint32_t* b, int n, int32_t* counters) {
    for (int w = 0; w < n; ++w)
        for (uint32_t m = empty_field_bits<2>(a[w] & b[w]); m; m &= m - 1)
            ++counters[16 * w + std::countr_zero(m) / 2];
}

}  // namespace zem
