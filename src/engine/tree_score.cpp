// Scores of whole trees on the packed data: the down-pass and final pass over a tree, the fit
// of the step counters under implied weighting, the counters of a join, and per-character
// values of trees. Works only on packed data with the evaluators installed; no output, no
// allocation (char_steps_diff takes its scratch from the arena and gives it back).
#include "data/data.h"
#include "data/minmax.h"
#include "engine/complex_state.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/fit_table_state.h"
#include "engine/kernels.h"
#include "engine/node_cluster_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "engine/weighting_state.h"
#include "engine/xiw_weight_sets.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "data/data_state.h"
#include "interp/startup.h"
#include "engine/landmark_pass_state.h"
#include "engine/parallel_sector_state.h"
#include "engine/frame_tree_form.h"
#include "interp/run_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <climits>

namespace zem {

double continuous_length = 0;
int join_uses_branch_set = 0;

downpass_member_fn packed_member() {
    if (dovodu) return kernels_in_use.downpass_node_iw;
    if (uniform_weights) return kernels_in_use.downpass_node;
    if (store_individual_weights) return kernels_in_use.downpass_node_indwts;
    return kernels_in_use.downpass_node_wts;
}

namespace {

// Set by char_steps_all when it counts under implied weighting on data packed without it:
// the counters are wanted, and the fit tables they would index do not exist.
int counters_only = 0;

// The first Sankoff 32-bit slot: the Sankoff 16-bit block and its pad slot come first.
int first_sankoff32_slot() { return belowsan + ncsan16 + ncsan16 % 2; }

// The intersection filter of the node clusters: a word is missing at a node when it is
// missing at both children.
void onlymiss_downpass(int n) {
    for (int i = n - 1; i >= 0; --i) {
        const int v = nodlist[i];
        uint32_t* row = onlymissmat[v];
        const uint32_t* l = onlymissmat[lef[v]];
        const uint32_t* r = onlymissmat[rig[v]];
        for (int w = onlymissmat_size - 1; w >= 0; --w) row[w] = l[w] & r[w];
    }
}

// Whether the last whole-tree down-pass here left the union rows (set [2]) of the packed words
// as they were: a final pass alone (modes 4 and 5) writes them first.
bool unions_left = false;

void write_union_rows(int n) {
    const int fusing = prepare_fusing;
    prepare_fusing = 0;
    kernels_in_use.downpass_nodes(nodlist, n, false, true);
    prepare_fusing = fusing;
    unions_left = false;
}

void final_pass(int n, int mode) {
    const int root = ntax;
    std::copy_n(pem[root].set[0], char_cells, pem[root].set[1]);
    if (have_unpacked) sankoff_root_setup();
    if (nc8) {
        for (int i = 1; i < n; ++i) kernels_in_use.finalpass_node(nodlist[i]);
        if (mode == 3)
            for (int t = ntax - 1; t >= 0; --t) kernels_in_use.finalpass_node(t);
    }
    if (have_unpacked) {
        for (int i = 1; i < n; ++i) finalpass_node_wide(nodlist[i]);
        if (mode == 3)
            for (int t = ntax - 1; t >= 0; --t) finalpass_node_wide(t);
    }
}

double concave(double h, double k) { return h / (k + h); }

bool holds_every_active_taxon(const int* list, int n) {
    int held = 0, active = 0;
    for (int i = 0; i < n; ++i) held += list[i] < nt;
    for (int t = 0; t < nt; ++t) active += taxact[t] != 0;
    return held == active;
}

// The complexes' share of the fit, from the lengths the down-pass kernels left.
double complexes_fit() {
    double fit = 0;
    for (int k = 0; k < inappnucs; ++k) fit += nuc_search_fit(k, xnuc[k].cur_length);
    return fit;
}

// ---- Extended implied weighting -----------------------------------------------------------

// A field's code (never a least cost) and a Sankoff slot's are told apart the same way here:
// above XIW_CODE_FIXED_LOW a constant weight, from XIW_CODE_MEMBER_LOW a set member.
bool is_fixed_code(int32_t code) { return xiw_fixed_sankoff(code); }
bool is_member_code(int32_t code) { return xiw_member(code); }

void add_to_set(int32_t code, double amount) {
    int s = xiw_set_of(code);
    if (s < xdovodu_numpacksets) xdovodu_setlist[s].h += amount;
}

double extended_fit() {
    if (xdovodu_numpacksets) weighting_calls.xvodu_select_set_values();
    const int offset = get_steps_offset();
    double fit = 0;
    for (int s = 0; s < non_sankoff_chars; ++s) {
        const indcc_rec& r = indcc[s];
        if (!r.min_steps) continue;
        const int h = r.steps;
        if (is_member_code(r.set_code)) {
            add_to_set(r.set_code, static_cast<double>(h - offset) * r.weight);
        } else if (is_fixed_code(r.set_code)) {
            if (h > 0) fit += r.weight * xfitf[h];
        } else if (h > 0) {
            fit += r.weight * (multik_is_on && r.fit_table ? r.fit_table[h] : search_fitf[h]);
        }
    }
    for (int s = non_sankoff_chars; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        if (!r.min_steps) continue;
        if (r.set_code <= XIW_CODE_FIXED_LOW) {
            double h = static_cast<double>(r.steps) / (r.set_code ? r.set_code : 1);
            if (h <= 0) continue;
            fit += multik_is_on ? r.weight * r.concavity_ratio * concave(h, r.concavity)
                                : r.weight * concave(h, konk);
        } else if (is_fixed_code(r.set_code)) {
            if (r.steps > 0) fit += r.steps * xdovodu_factor * r.weight;
        } else {
            add_to_set(r.set_code, static_cast<double>(r.steps) * r.weight);
        }
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        const double h = r.steps / 1000.0;
        const double w = static_cast<uint32_t>(r.weight);
        if (is_member_code(r.set_code)) {
            add_to_set(r.set_code, h * w);
        } else if (is_fixed_code(r.set_code)) {
            if (h > 0) fit += h * xdovodu_factor * w;
        } else if (h > 0) {
            fit += multik_is_on ? w * r.concavity_ratio * concave(h, r.concavity)
                                : w * concave(h, konk);
        }
    }
    if (inappnucs > 0) fit += nuc_xiw_fits();
    return fit + xiw_sets_fit_sum();
}

// Per slot: the weighted fit of its counter (implied weighting) or its weighted counter.
double slot_value(int s, bool implied) {
    const indcc_rec& r = indcc[s];
    if (!implied) return static_cast<double>(int64_t{r.weight} * r.steps);
    if (s < non_sankoff_chars) return r.steps > 0 ? r.weight * search_fitf[r.steps] : 0.0;
    const double h = static_cast<double>(r.steps) / (r.set_code ? r.set_code : 1);
    return h > 0 ? r.weight * concave(h, konk) : 0.0;
}

}  // namespace

void reset_step_counters() {
    if (dovodu) {
        const int offset = get_steps_offset();
        for (int s = 0; s < non_sankoff_chars; ++s)
            indcc[s].steps = indcc[s].base_steps + offset - indcc[s].min_steps;
        for (int s = non_sankoff_chars; s < totnc; ++s)
            indcc[s].steps = indcc[s].base_steps - indcc[s].min_steps;
        for (int j = 0; j < num_cont; ++j)
            contcodes[j].steps = contcodes[j].base_steps - contcodes[j].min_steps;
        return;
    }
    const int sankoff_slots = ncsan16 + ncsan16 % 2 + ncsan32;
    for (int s = belowsan; s < belowsan + sankoff_slots; ++s) indcc[s].steps = 0;
}

// ---------------------------------------------------------------------------------------------
// Whole trees

int level_order_nodes(int32_t* list) {
    // The list is told apart from the children's tables and the count of taxa, so that no
    // store makes the walk read them again.
    int32_t* __restrict out = list;
    const int32_t* __restrict left = lef;
    const int32_t* __restrict right = rig;
    const int terminals = ntax;
    int n = 0;
    out[n++] = terminals;
    for (int i = 0; i < n; ++i) {
        const int v = out[i];
        const int l = left[v], r = right[v];
        if (l >= terminals) out[n++] = l;
        if (r >= terminals) out[n++] = r;
    }
    return n;
}

double tree_score(int32_t* tree, int mode) {
    if (doautowt) return weighting_calls.autowt_tree_score(tree, 1);
    anc_to_lrs(tree);
    engine_tree = tree;
    const downpass_member_fn member = packed_member();
    // The equal-weights kernel takes the subtree sizes on its walk, where nothing reads them
    // before it; the node clusters of a search and the other members take them first.
    const bool whole_kernel = nc8 && member == kernels_in_use.downpass_node;
    const bool sizes_on_walk = whole_kernel && !engine_in_search && mode < 4;
    const int n = sizes_on_walk ? level_order_nodes(nodlist) : make_nodlist(nodlist);
    if (engine_in_search) {
        if (ands_in_use) onlymiss_downpass(n);
        node_cluster_calls.build(0);
    }
    if (mode >= 4) {
        if (unions_left) write_union_rows(n);
        final_pass(n, mode);
        return 0;
    }

    int64_t steps = step_lag;
    if (inappnucs > 0) reset_nuc_fits();
    reset_step_counters();
    // A plain score outside a search reads set [0] alone: the union rows are left as they were
    // until a final pass wants them.
    const bool unions = !(sizes_on_walk && mode <= 1 && !prepare_fusing);
    if (whole_kernel)
        steps += kernels_in_use.downpass_nodes(nodlist, n, sizes_on_walk, unions);
    else if (nc8)
        for (int i = n - 1; i >= 0; --i) steps += member(nodlist[i]);
    if (nc8) unions_left = !unions;
#ifdef ZEM_UNION_CHECKS
    // Rows left behind are emptied, which no union is, so that a reader that took them
    // instead of asking for a final pass shows in its results.
    if (!unions)
        for (int i = 0; i < n; ++i) std::fill_n(pem[nodlist[i]].set[2], nc8, 0u);
#endif
    if (have_unpacked) {
        continuous_length = 0;
        for (int i = n - 1; i >= 0; --i) steps += downpass_node_unpacked(nodlist[i]);
    }
    // The weighting sets of landmark characters are scored by the landmark part alone: the
    // fit of the packed sets stops before them, and leaves their homoplasy and fit (which the
    // landmark move estimates start from) as the landmark score sets them.
    const bool landmark_sets = actlandnc && dovodu && xdovodu_stat;
    if (landmark_sets) xdovodu_numpacksets = xdovodu_non_landsets;

    double score;
    if (dovodu && !counters_only) {
        score = implied_fit();
        // A partial tree (an addition sequence, a sector) is below the minima of the whole
        // data by right: only a tree of every active taxon can show them approximate.
        if (inappnucs > 0 && complexes_below_minimum() && holds_every_active_taxon(nodlist, n))
            flag_complexes_below_minimum();
    } else {
        score = static_cast<double>(steps);
        // Steps forced by the new states of complexes are no homoplasy.
        if (inappnucs > 0) score -= total_xtomin;
        if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
    }
    // Landmark characters: every point optimized on the whole tree, whose positions the move
    // estimates start from.
    double landmark_score = 0;
    if (actlandnc) {
        onedimwhole = score;
        landmark_score = landmark_pass_calls.search_tree_score(nodlist, tree, 1, 1);
        if (landmark_sets) landmark_score += landmark_pass_calls.sets_score();
        landtree_to_set = 0;
        landmark_pass_calls.mark_supported_nodes(0, tree);
    }
    twodimwhole = landmark_score;
    score += landmark_score;
    if (mode <= 1) return score;
    final_pass(n, mode);
    return score;
}

double implied_fit() {
    if (xdovodu_stat) return extended_fit();
    double fit = 0;
    for (int s = 0; s < non_sankoff_chars; ++s) {
        const indcc_rec& r = indcc[s];
        if (r.min_steps && r.steps > 0) fit += r.weight * search_fitf[r.steps];
    }
    for (int s = non_sankoff_chars; s < totnc; ++s) {
        const indcc_rec& r = indcc[s];
        if (!r.min_steps) continue;
        const double h = static_cast<double>(r.steps) / (r.set_code ? r.set_code : 1);
        if (h > 0) fit += r.weight * concave(h, konk);
    }
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        const double h = r.steps / 1000.0;
        if (h > 0) fit += static_cast<uint32_t>(r.weight) * concave(h, konk);
    }
    if (inappnucs > 0) fit += complexes_fit();
    return fit;
}

// ---------------------------------------------------------------------------------------------
// Joining a subtree: the counters it raises

namespace {

void join_packed_words(const uint32_t* a, const uint32_t* b) {
    pass_words::each_empty_packed_field(a, b, nc2, nc4, nc8, [](int s) { ++indcc[s].steps; });
}

void join_wide_fields(const uint32_t* a, const uint32_t* b) {
    int slot = num_packed_chars;
    for (int f = 0; f < nc16; ++f, ++slot) {
        const int w = nc8 + f / 2, shift = 16 * (f % 2);
        if (!(((a[w] & b[w]) >> shift) & 0xffffu)) ++indcc[slot].steps;
    }
    slot = num_packed_chars + nc16 + nc16 % 2;
    for (int f = 0; f < nc32; ++f, ++slot) {
        const int w = type32shift + f;
        if (!(a[w] & b[w])) ++indcc[slot].steps;
    }
}

void join_sankoff(int clip, int target, const uint32_t* a, const uint32_t* b) {
    const int first = first_sankoff32_slot();
    const int clip_row = join_uses_branch_set ? 2 : 0;
    for (int k = 0; k < ncsan32; ++k) {
        const int w = san32shift + k;
        if (a[w] & b[w]) continue;
        indcc_rec& r = indcc[first + k];
        const int idx = ncsan16 + k;
        const int32_t* up = wkcostmat[target].row[2][idx];
        const int32_t* down = wkcostmat[clip].row[clip_row][idx];
        uint32_t least = UINT32_MAX;
        for (int s = 0; s < r.states; ++s)
            for (int t = 0; t < r.states; ++t) {
                uint32_t c = static_cast<uint32_t>(up[s]) +
                             static_cast<uint32_t>(r.costs[s * r.cost_stride + t]) +
                             static_cast<uint32_t>(down[t]);
                least = std::min(least, c);
            }
        r.steps += static_cast<int32_t>(least);
        if (r.asymmetric && engine_in_search) numpistbas[idx] += static_cast<int32_t>(least);
    }
}

void join_continuous(int clip, int target) {
    const uint32_t* a = contmat[clip].set[join_uses_branch_set ? 2 : 0];
    const uint32_t* b = contmat[target].set[2];
    for (int j = 0; j < num_cont; ++j) {
        const uint32_t alo = a[j] & 0xffffu, ahi = a[j] >> 16;
        const uint32_t blo = b[j] & 0xffffu, bhi = b[j] >> 16;
        if (ahi < blo)
            contcodes[j].steps += static_cast<int32_t>(blo - ahi);
        else if (bhi < alo)
            contcodes[j].steps += static_cast<int32_t>(alo - bhi);
    }
}

}  // namespace

void join_steps_iw(int clip, int target) {
    const uint32_t* a = pem[clip].set[join_uses_branch_set ? 3 : 0];
    const uint32_t* b = pem[target].set[3];
    join_packed_words(a, b);
    join_wide_fields(a, b);
    if (ncsan32) join_sankoff(clip, target, a, b);
    if (num_cont) join_continuous(clip, target);
    if (inappnucs > 0) nuc_node_cost(clip, target, join_uses_branch_set);
    if (xdovodu_stat && xdovodu_numpacksets) implied_fit();
}

// ---------------------------------------------------------------------------------------------
// Per-character values

void char_steps_all(int32_t* tree, double* per_slot, double* per_cont) {
    const unsigned char was = dovodu;
    dovodu = 1;
    counters_only = was ? 0 : 1;
    tree_score_plain(tree);
    counters_only = 0;
    dovodu = was;
    for (int s = 0; s < totnc; ++s) per_slot[s] = slot_value(s, was != 0);
    for (int j = 0; j < num_cont; ++j) {
        const contcode_rec& r = contcodes[j];
        const double w = static_cast<uint32_t>(r.weight);
        const double h = r.steps / 1000.0;
        per_cont[j] = was ? (h > 0 ? w * concave(h, konk) : 0.0) : h * w;
    }
}

double char_steps_diff(int32_t* tree_a, int32_t* tree_b) {
    char* mark = ram_low_mark();
    const uint64_t slots = static_cast<uint64_t>(totnc), conts = static_cast<uint64_t>(num_cont);
    double* a = ram_low_array<double>(slots);
    double* b = ram_low_array<double>(slots);
    double* ca = ram_low_array<double>(conts);
    double* cb = ram_low_array<double>(conts);
    char_steps_all(tree_a, a, ca);
    char_steps_all(tree_b, b, cb);
    double more = 0, less = 0;
    for (uint64_t i = 0; i < slots; ++i) {
        if (a[i] > b[i])
            more += a[i] - b[i];
        else if (b[i] > a[i])
            less += b[i] - a[i];
    }
    ram_release_low(mark);
    return (more - less) / more;
}

// ---------------------------------------------------------------------------------------------
// The step offset of several concavities

void scan_char_min_steps(int character, int cls, uint32_t mask, int divisor) {
    const char_code_rec& cc = charcodes[character];
    if (cc.additive && (cls > PC_32BIT || !cc.sankoff || cc.state_tree)) {
        steps_offset = std::max(steps_offset, 1);
        return;
    }
    int m = cc.min_steps;
    if (cls == PC_2BIT) {
        if (!ss_recurse_level && !(iamslave && slave_running_a_sector))
            m = divisor ? m / divisor : 1;
    } else if (divisor) {
        m /= divisor;
    }
    for (int t = 0; t < ntax; ++t) {
        const uint32_t cell = cell_at(backfrompack[t], character);
        if (cell != MISSING && cell && !(cell & ~mask)) --m;
    }
    steps_offset = std::max(steps_offset, m);
}

}  // namespace zem
