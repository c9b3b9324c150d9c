// Extended implied weighting around a clip and a move: the clipped subtree's steps taken out of
// the step counters and the sets' homoplasies with the fit this saves (clip_steps_xiw,
// xiw_eval_wide), the sets' summed homoplasy and each member's share of its set's fit
// (xiw_set_fit), the exact fit of the tree with the subtree joined at a destination
// (dest_cost_xiw), and the fit of a tree from its fusing step arrays (fuse_steps_fit). No
// allocation, no output; called by the swappers, the saved-move scoring and tree fusing.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "engine/unpacked_costs.h"
#include "interp/startup.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/sectors.h"
#include "weights/fit_tables.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"

namespace zem {

using namespace unpacked;

namespace {

// The three tests must all hold before the data count as whole. xiw_set_fit starts each set from
// base_whole or base_sector by this answer, so it has to be asked when the shares are computed and
// not kept from before a sector was entered.
bool xiw_whole_data() { return ntax == realntax && !ss_recurse_level && !slave_in_sector(); }

}  // namespace

// ---------------------------------------------------------------------------------------
// The clip

void clip_steps_xiw() {
    // Sums what each removed step saves, one call per packed field left empty by the intersection
    // of clip and branch words, and hands the total on once through xiw_clip_steps_done.
    double lost = 0;
    pass_words::each_empty_packed_field(clip_set_words, branch_set_words, nc2, nc4, nc8,
                                        [&](int s) {
                                            indcc_rec& r = indcc[s];
                                            // The counter goes down first, so xiw_lose_step sees
                                            // the count without the clipped subtree. xiw_eval_wide
                                            // keeps the same order for its 16- and 32-bit fields.
                                            --r.steps;
                                            lost += xiw_lose_step(r);
                                        });
    xiw_clip_steps_done(lost);
}

void xiw_eval_wide(int clipped, int node) {
    // Carries on from the saving already in eval_cost and writes the larger total back at the end,
    // so eval_cost must hold a valid start value before the call.
    double lost = eval_cost;
    const uint32_t* x = pem[clipped].set[0];
    const uint32_t* y = pem[node].set[3];
    for (int i = 0; i < nc16; ++i) {
        if (field16(x, i) & field16(y, i)) continue;
        indcc_rec& r = indcc[slot16(i)];
        --r.steps;
        lost += xiw_lose_step(r);
    }
    for (int i = 0; i < nc32; ++i) {
        if (field32(x, i) & field32(y, i)) continue;
        indcc_rec& r = indcc[slot32(i)];
        --r.steps;
        lost += xiw_lose_step(r);
    }
    for (int k = 0; k < num_sankoff_chars; ++k) {
        // A shared state means the join costs nothing here, so the cost rows need not be read.
        if (san_field(x, k) & san_field(y, k)) continue;
        indcc_rec& r = indcc[san_slot(k)];
        const int32_t* u = wkcostmat[clipped].row[0][k];
        const int32_t* t = wkcostmat[node].row[2][k];
        const int32_t d = static_cast<int32_t>(sankoff_join_cost(r, u, t, t));
        const int32_t code = r.set_code;
        // Code 0 is read as divisor 1, which also keeps the division defined; another code on this
        // branch is itself the divisor of the steps.
        if (code <= XIW_CODE_FIXED_LOW) {
            const double l = code ? code : 1;
            // Both fits are taken from the old count, so this has to come before r.steps is
            // lowered below, unlike the field loops above, which lower it first.
            lost += r.weight * (xiw_own_fit(r.steps / l, r) - xiw_own_fit((r.steps - d) / l, r));
        } else if (xiw_fixed_sankoff(code)) {
            lost += r.weight * static_cast<double>(d) * xdovodu_factor;
        } else {
            // A set's fit depends on the sum over its members, so only the sum changes here; the
            // fit saved is worked out by xiw_recompute_sets at the end.
            xdovodu_setlist[xiw_set_of(code)].h -= static_cast<double>(r.weight) * d;
        }
        r.steps -= d;
        if (r.asymmetric && engine_in_search && numpistbas) numpistbas[k] = r.steps;
    }
    for (int i = 0; i < num_cont; ++i) {
        // Continuous steps and gaps are whole thousandths of a step: a gap of 250 at weight 2
        // takes 0.5 from the homoplasy of the set.
        const uint32_t gap = cont_gap(contmat[clipped].set[0][i], contmat[node].set[2][i]);
        if (!gap) continue;
        contcode_rec& r = contcodes[i];
        const double w = r.weight, p = r.steps;
        if (xiw_member(r.set_code))
            xdovodu_setlist[xiw_set_of(r.set_code)].h -= w * gap / 1000;
        else if (xiw_fixed_field(r.set_code))
            lost += w * gap / 1000 * xdovodu_factor;
        else
            lost += w * (xiw_own_fit(p / 1000, r) - xiw_own_fit((p - gap) / 1000, r));
        r.steps -= static_cast<int32_t>(gap);
    }
    if (inappnucs > 0) lost += nuc_clip_steps_xiw(clipped, node, engine_in_search);
    // Runs after the Sankoff and continuous loops have lowered h; called earlier, it would miss
    // their reductions.
    if (xdovodu_numpacksets) lost += xiw_recompute_sets();
    eval_cost = lost;
}

// ---------------------------------------------------------------------------------------
// Set shares

void xiw_set_fit() {
    // Works in three passes that can't be reordered: sum the homoplasy per set, turn each sum into
    // a fit, then divide that fit among the members in proportion to their homoplasy.
    const int nsets = xdovodu_numpacksets;
    if (!nsets) return;
    weight_set_rec* const sets = xdovodu_setlist;
    // The homoplasy the packed data do not see is part of every set's sum, as in the scores.
    const bool whole = xiw_whole_data();
    // Assigned and not added, so a repeated call starts afresh. This base belongs to no member, so
    // when it is positive the shares add up to less than the set's fit.
    for (int s = 0; s < nsets; ++s)
        sets[s].clip_h = whole ? sets[s].base_whole : sets[s].base_sector;
    const int offset = get_steps_offset();
    // Slots below non_sankoff_chars keep the table offset in their counters and Sankoff slots do
    // not. With offset 2, a packed slot at 7 has homoplasy 5, while a Sankoff slot at 7 has 7.
    auto member_h = [&](int slot) -> double {
        const indcc_rec& r = indcc[slot];
        return slot < non_sankoff_chars ? r.steps - offset : r.steps;
    };
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        if (!xiw_member(r.set_code) || !r.min_steps || r.steps <= 0) continue;
        sets[xiw_set_of(r.set_code)].clip_h += member_h(s) * r.weight;
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        if (xiw_member(r.set_code) && r.steps > 0)
            sets[xiw_set_of(r.set_code)].clip_h += r.steps / 1000.0 * r.weight;
    }
    for (int k = 0; k < inappnucs; ++k) {
        const int set = nuc_xiw_set(k);
        if (set >= 0) sets[set].clip_h += nuc_xiw_set_h(k, xnuc[k].cur_length);
    }
    // Needs the finished sums, since the fit of a set is not the sum of its members' separate
    // fits.
    for (int s = 0; s < nsets; ++s) sets[s].clip_fit = xiw_set_fit_at(sets[s], sets[s].clip_h);
    // A set without homoplasy gives its members no share.
    auto share = [&](int set, double h) {
        const weight_set_rec& x = sets[set];
        // With clip_h 4 and clip_fit 0.5, a member whose weighted homoplasy is 1 gets 0.125. The
        // test also avoids dividing by zero.
        return x.clip_h > 0 ? h * x.clip_fit / x.clip_h : 0.0;
    };
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        // Characters outside the sets are passed over, so their entries in xdovodu_basfit keep
        // what they held.
        if (!xiw_member(r.set_code) || !r.min_steps) continue;
        xdovodu_basfit[s] = share(xiw_set_of(r.set_code), member_h(s) * r.weight);
    }
    for (int k = 0; k < inappnucs && nucxdovodu_basfit; ++k) {
        const int set = nuc_xiw_set(k);
        if (set >= 0) nucxdovodu_basfit[k] = share(set, nuc_xiw_set_h(k, xnuc[k].cur_length));
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        if (!xiw_member(r.set_code)) continue;
        xdovodu_contbasfit[j] =
            r.steps > 0 ? share(xiw_set_of(r.set_code), r.steps / 1000.0 * r.weight) : 0.0;
    }
}

// ---------------------------------------------------------------------------------------
// The exact fit of a move

double dest_cost_xiw(int clipped, int destination) {
    // Returns the fit of the whole joined tree, not the increase: characters that gain no step
    // still add their present fit. The counters must already be without the clipped subtree.
    const bool in_search = engine_in_search != 0;
    const int nsets = xdovodu_numpacksets;
    weight_set_rec* const sets = xdovodu_setlist;
    // The join is tried on work_h, leaving h as the clip left it, so several destinations can be
    // scored after one clip.
    for (int s = 0; s < nsets; ++s) sets[s].work_h = sets[s].h;
    const node_sets_rec& cs = pem[clipped];
    const uint32_t* x = in_search ? cs.set[3] : cs.set[0];
    // Only the Sankoff loop reads xs; the packed, 16- and 32-bit fields use x.
    const uint32_t* xs = in_search && have_asymmetric ? cs.set[4] : x;
    const uint32_t* y = pem[destination].set[3];
    double fit = 0;

    // A packed, 16- or 32-bit slot with e more steps.
    auto field = [&](int slot, uint32_t e) {
        const indcc_rec& r = indcc[slot];
        if (!r.min_steps) return;
        const int32_t code = r.set_code;
        if (!code)
            fit += r.weight * xiw_own_table(r)[r.steps + e];
        else if (xiw_fixed_field(code))
            fit += r.weight * xfitf[r.steps + e];
        else if (e)
            sets[xiw_set_of(code)].work_h += r.weight;
    };
    pass_words::each_packed_field(x, y, nc2, nc4, nc8, field);
    for (int i = 0; i < nc16; ++i) field(slot16(i), (field16(x, i) & field16(y, i)) ? 0 : 1);
    for (int i = 0; i < nc32; ++i) field(slot32(i), (field32(x, i) & field32(y, i)) ? 0 : 1);

    if (num_sankoff_chars) {
        // The cost row has to match the state set picked above: row 3 goes with set 4 when there
        // are asymmetric characters, row 2 with set 3, and row 0 with set 0 outside a search.
        const int urow = in_search ? (have_asymmetric ? 3 : 2) : 0;
        int32_t* const* u = wkcostmat[clipped].row[urow];
        int32_t* const* t = wkcostmat[destination].row[2];
        for (int k = 0; k < num_sankoff_chars; ++k) {
            const indcc_rec& r = indcc[san_slot(k)];
            if (!r.min_steps) continue;
            const bool rerooted = in_search && r.asymmetric && numpist;
            const double p = rerooted ? numpist[k] : r.steps;
            const double d = (san_field(xs, k) & san_field(y, k))
                                 ? 0.0
                                 : static_cast<double>(sankoff_join_cost(r, u[k], t[k], t[k]));
            const int32_t code = r.set_code;
            if (code <= XIW_CODE_FIXED_LOW) {
                fit += r.weight * xiw_own_fit((p + d) / (code ? code : 1), r);
            } else if (xiw_fixed_sankoff(code)) {
                if (p + d > 0) fit += r.weight * (p + d) * xdovodu_factor;
            } else {
                // The set's sum holds r.steps, so a rerooted character must also add the change of
                // its base. With r.steps 5, p 6 and d 2, the sum rises by 3 times the weight, from
                // 5 to 8.
                sets[xiw_set_of(code)].work_h += r.weight * (d + (rerooted ? p - r.steps : 0.0));
            }
        }
    }
    if (num_cont) {
        const uint32_t* cl = contmat[clipped].set[in_search ? 2 : 0];
        const uint32_t* ct = contmat[destination].set[2];
        for (int i = 0; i < num_cont; ++i) {
            const contcode_rec& r = contcodes[i];
            const double w = r.weight, gap = cont_gap(cl[i], ct[i]);
            const double h = (r.steps + gap) / 1000;
            if (xiw_member(r.set_code))
                sets[xiw_set_of(r.set_code)].work_h += w * gap / 1000;
            else if (xiw_fixed_field(r.set_code))
                fit += h > 0 ? w * h * xdovodu_factor : 0.0;
            else
                fit += w * xiw_own_fit(h, r);
        }
    }
    // Complexes: from their re-rooted length when the clipped subtree is re-rooted.
    for (int k = 0; k < inappnucs; ++k) {
        const double L = nuc_prepared_fit_base(k, in_search);
        const double d = nuc_prepared_join_steps(clipped, destination, 0, in_search, k);
        const int set = nuc_xiw_set(k);
        if (set >= 0)
            sets[set].work_h += nuc_xiw_set_h(k, L + d) - nuc_xiw_set_h(k, xnuc[k].cur_length);
        else
            fit += nuc_xiw_fit(k, L + d);
    }
    // Each set is converted once, after every block has added to work_h.
    for (int s = 0; s < nsets; ++s) fit += xiw_set_fit_at(sets[s], sets[s].work_h);
    return fit;
}

// ---------------------------------------------------------------------------------------
// Tree fusing

double fuse_steps_fit() {
    // The step arrays at index ntax are changed in place, so they must be filled anew before each
    // call; a second call on the same arrays would add the corrections twice.
    const int root = ntax, offset = get_steps_offset();
    int32_t* steps = fuse_indsteps[root];
    int32_t* cont = num_cont ? contfuse_indsteps[root] : nullptr;
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        // Turns raw steps into the homoplasy the fit tables are indexed by. A packed slot with 4
        // steps, base 3, minimum 2 and offset 1 becomes 6; a Sankoff slot would become 5.
        steps[s] += r.base_steps - r.min_steps + (s < non_sankoff_chars ? offset : 0);
    }
    for (int j = 0; j < num_cont; ++j) cont[j] += contcodes[j].base_steps - contcodes[j].min_steps;

    double fit = 0;
    // Without extended weighting one concavity, konk, serves everything. Packed slots can use a
    // table, while Sankoff and continuous steps are scaled by least_cost or 1000 instead.
    if (!xdovodu_stat) {
        for (int s = 0; s < totnc; ++s) {
            const indcc_rec& r = indcc[s];
            if (!r.min_steps) continue;
            if (s < non_sankoff_chars)
                fit += r.weight * search_fitf[steps[s]];
            else
                fit += r.weight * implied_of(steps[s], least_cost(r), konk);
        }
        for (int j = 0; j < num_cont; ++j)
            fit += contcodes[j].weight * implied_of(cont[j], 1000, konk);
        // Complexes of linked characters: their lengths, which the down-pass kept.
        for (int k = 0; k < inappnucs; ++k) fit += nuc_search_fit(k, xnuc[k].cur_length);
        return fit;
    }

    // The loops below only add to the sets' h, so the start values must be selected before them.
    if (xdovodu_numpacksets) xvodu_select_set_values();
    weight_set_rec* const sets = xdovodu_setlist;
    for (int s = 0; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        if (!r.min_steps) continue;
        const int32_t c = steps[s], code = r.set_code;
        if (s < non_sankoff_chars) {
            if (!code)
                fit += r.weight * xiw_own_table(r)[c];
            else if (xiw_fixed_field(code))
                fit += r.weight * xfitf[c];
            else
                sets[xiw_set_of(code)].h += static_cast<double>(c - offset) * r.weight;
        } else if (xiw_member(code)) {
            sets[xiw_set_of(code)].h += static_cast<double>(c) * r.weight;
        } else if (xiw_fixed_sankoff(code)) {
            if (c > 0) fit += c * xdovodu_factor * r.weight;
        } else {
            fit += r.weight * xiw_own_fit(static_cast<double>(c) / (code ? code : 1), r);
        }
    }
    if (inappnucs > 0) fit += nuc_xiw_fits();
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        const double y = cont[j] / 1000.0, w = r.weight;
        if (xiw_member(r.set_code))
            sets[xiw_set_of(r.set_code)].h += y * w;
        else if (xiw_fixed_field(r.set_code))
            fit += y > 0 ? y * w * xdovodu_factor : 0.0;
        else
            fit += w * xiw_own_fit(y, r);
    }
    // The sets come last, when packed, Sankoff and continuous members have all been added to h.
    return fit + xiw_sets_fit_sum();
}

}  // namespace zem
