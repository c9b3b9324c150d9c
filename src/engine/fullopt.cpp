// Full optimization of one tree at a time: the set-up under opttag, the choice of passes by
// cell width, the tree-level drivers, the score of a whole tree and the checks that refuse
// trees or settings it cannot handle. No output but the error exits; no allocation per tree.
#include "data/data.h"
#include "data/minmax.h"
#include "data/symbols.h"
#include "engine/char_passes_internal.h"
#include "engine/complex_state.h"
#include "engine/engine.h"
#include "engine/fit_table_state.h"
#include "engine/fullopt.h"
#include "engine/weight_fields_state.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "engine/landmark_pass_state.h"
#include "engine/parallel_sector_state.h"
#include "interp/run_state.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <bit>

namespace zem {

uint32_t** cost_matrix = nullptr;
char_downpass_fn chardownpass = full_downpass_2byte;
char_uppass_fn charuppass = full_uppass_2byte;
uint32_t* fullopt_levels = nullptr;
int32_t* contpolylist = nullptr;
int32_t* contvallist = nullptr;
int calcmaxincrdecr = 0;
int32_t* maxblenincr = nullptr;
int32_t* maxblendecr = nullptr;
int must_allocate_linksteps = 0;

namespace {

bool in_sector() { return ss_recurse_level || slave_running_a_sector; }

// Links allowed and not disabled: disabled links keep their definitions but make no complex.
bool links_in_force() { return xlinks_allowed && !disable_existing_links; }

bool coded(int c) { return charcodes[c].fit_flags[fit_flag_coded]; }

// The taxa of a tree must be the active ones under implied weighting and with landmarks.
void check_taxa_if_needed(int32_t* tree) {
    if (dovodu || (actlandnc && !doautowt)) check_tree_matches_taxa(tree);
}

// Rows nt to nodz - 1 of the matrix, one per internal node, shared by the three views.
void alloc_node_rows() {
    uint64_t bytes = static_cast<uint64_t>(nc) * static_cast<uint64_t>(celldim);
    bytes = (bytes + 7) & ~uint64_t{7};
    int rows = nodz - nt;
    if (rows <= 0) return;
    auto* block = static_cast<uint8_t*>(ram_alloc_low(bytes * static_cast<uint64_t>(rows)));
    for (int i = 0; i < rows; ++i) {
        uint8_t* row = block + bytes * static_cast<uint64_t>(i);
        matrix1[nt + i] = row;
        matrix[nt + i] = reinterpret_cast<uint16_t*>(row);
        matrix4[nt + i] = reinterpret_cast<uint32_t*>(row);
    }
}

// Sankoff cost vectors: terminal rows 0 for the observed states and impossible elsewhere.
void alloc_sankoff_vectors() {
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.sankoff || (inappnucs && is_complex_member(c))) continue;
        uint32_t* v = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz) * maxstate);
        cost_matrix[c] = v;
        for (int t = nt - 1; t >= 0; --t) {
            uint32_t cell = cell_at(t, c);
            for (int s = maxstate - 1; s >= 0; --s)
                v[static_cast<int64_t>(t) * maxstate + s] = (cell >> s) & 1u ? 0 : impossible_cost;
        }
    }
}

bool extended_weighting() { return dovodu && xdovodu_stat && xdovodu_isinset_user; }

// The homoplasy of field f of character cc: a binary column's minimum is one step (inside
// sectors the character's minimum, but for additive characters); a 4-bit field is the
// whole character.
int64_t field_homoplasy(int f, const char_code_rec& cc, bool two_bit) {
    int64_t less = cc.min_steps;
    if (two_bit) less = in_sector() && !cc.additive ? cc.min_steps : 1;
    int64_t h = int64_t{bin_field_steps[f]} + cc.internal_steps - less;
    return h > 0 ? h : 0;
}

// Under extended implied weighting a field's homoplasy costs a fixed amount per step
// (constant-weight characters), goes to its character's weighting set, or is weighted by
// the character's own fit table or the common one. The sets' fits are added once every
// character has been optimized; members' scores become their shares of them.
double assemble_extended_score() {
    auto field = [](int f, bool two_bit) {
        int c = bin_field_char[f];
        char_code_rec& cc = charcodes[c];
        int64_t h = field_homoplasy(f, cc, two_bit);
        if (xdovodu_fixwt_pack[f]) {
            cc.score += static_cast<double>(h) * xdovodu_factor;
            return;
        }
        int set = xdovodu_isinset_true[c];
        if (set >= 0) {
            cc.scored_steps += static_cast<uint32_t>(h);
            weighting_calls.add_set_homoplasy(c, set, static_cast<double>(h) * cc.weight);
            return;
        }
        double fit = multik_is_on ? weighting_calls.own_table_fit(c, multik_packdfitf[f], h)
                                  : fit_table_calls.fit_of(h);
        if (two_bit)
            cc.score += fit;
        else
            cc.score = fit;
    };
    for (int f = 0; f < bin_fields2_used; ++f) field(f, true);
    for (int f = 16 * bin_words2; f < bin_fields_used; ++f) field(f, false);
    double total = xdovodu_numpacksets ? weighting_calls.xvodu_sets_fit() : 0.0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && xdovodu_isinset_user[c] < 0) total += cc.weight * cc.score;
    }
    return total;
}

// The score of the tree from the characters' results and the field steps.
double assemble_score() {
    if (!dovodu) {
        for (int f = bin_nfields - 1; f >= 0; --f)
            charcodes[bin_field_char[f]].scored_steps += static_cast<uint32_t>(bin_field_steps[f]);
        int64_t steps = 0;
        double real = 0;
        for (int c = nc - 1; c >= 0; --c) {
            char_code_rec& cc = charcodes[c];
            // A complex's cost (penalties included) counts once, not its members' steps.
            if (inappnucs && is_complex_member(c)) {
                cc.score = cc.scored_steps;
                continue;
            }
            if (cc.continuous && cc.active) {
                cc.score = cc.real_steps;
                real += cc.weight * cc.real_steps;
            } else if (cc.type == 16) {
                // A landmark length already holds the weight, the factors and user weights.
                if (cc.active) real += cc.real_steps;
            } else {
                cc.score = cc.scored_steps;
                steps += static_cast<int64_t>(cc.scored_steps) * cc.weight;
            }
        }
        if (inappnucs) steps += static_cast<int64_t>(score_in_all_nuclei);
        if (!num_continuous_chars && !actlandnc) return static_cast<double>(steps);
        return static_cast<double>(steps) + real;
    }
    // dovodu 2 (the reference of the character comparisons) wants the steps beside the fits.
    if (dovodu == 2)
        for (int f = bin_nfields - 1; f >= 0; --f)
            charcodes[bin_field_char[f]].scored_steps += static_cast<uint32_t>(bin_field_steps[f]);
    if (extended_weighting()) return assemble_extended_score();
    // Implied weighting: every field has its own homoplasy; a 2-bit field adds its fit to the
    // character's score (additive and state-tree characters are weighted column by column), a
    // 4-bit field is the whole character.
    for (int f = 0; f < bin_fields2_used; ++f) {
        char_code_rec& cc = charcodes[bin_field_char[f]];
        cc.score += fit_table_calls.fit_of(field_homoplasy(f, cc, true));
    }
    for (int f = 16 * bin_words2; f < bin_fields_used; ++f) {
        char_code_rec& cc = charcodes[bin_field_char[f]];
        cc.score = fit_table_calls.fit_of(field_homoplasy(f, cc, false));
    }
    double total = 0;
    for (int c = 0; c < nc; ++c) total += charcodes[c].weight * charcodes[c].score;
    return total;
}

}  // namespace

void set_char_passes() {
    if (celldim == 2) {
        chardownpass = full_downpass_2byte;
        charuppass = full_uppass_2byte;
    } else if (celldim == 1) {
        chardownpass = full_downpass_1byte;
        charuppass = full_uppass_1byte;
    } else if (celldim == 4) {
        chardownpass = full_downpass_4byte;
        charuppass = full_uppass_4byte;
    }
}

void check_userdef_weighting_valid() {
    if (!num_continuous_chars && !have_sankoff && !actlandnc) return;
    if (!userdef_weighting_func || !dovodu) return;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        if ((cc.sankoff && !cc.state_tree) || cc.continuous || cc.type == 16)
            error_exit("Sorry: user weighting functions are invalid\nfor "
                       "sankoff/continuous/landmark characters.\nEither set weighting function "
                       "to default, or\ndeactivate sankoff/continuous/landmark characters");
    }
}

// The recomputation count when the records last held the values over the active taxa.
static uint64_t active_minmax_count = 0;

void refresh_charcodes_active_taxa() {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) charcodes[c].stale = 1;
    check_only_active_taxa = 1;
    ccodetag = 0;
    int was_breakable = breakable;
    breakable = 0;
    calc_minmax_steps();
    if (links_in_force()) {
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            if (!cc.active || cc.type == 16 || cc.continuous || !cc.states_present) continue;
            double lo = std::countr_zero(cc.states_present);
            double hi = 31 - std::countl_zero(cc.states_present);
            cc.cont_min = lo;
            if (!(pack_for_xlik && user_maxstate) || hi > cc.cont_max) cc.cont_max = hi;
        }
    }
    breakable = was_breakable;
    ccodetag = 0;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) charcodes[c].stale = 1;
    check_only_active_taxa = 0;
    active_minmax_count = minmax_all_taxa_count;
}

void hold_scoring_minmax() {
    if (!dovodu || in_sector() || active_minmax_count == minmax_all_taxa_count) return;
    refresh_charcodes_active_taxa();
}

void check_tree_matches_taxa(int32_t* tree) {
    if (doautowt) return;
    for (int t = nt - 1; t >= 0; --t) {
        bool present = tree[t] != 0, active = taxact[t] > 0;
        if (present == active) continue;
        if (dovodu)
            error_exit("To optimize trees under implied weighting, trees must match active taxa");
        error_exit("To optimize trees for landmark data, trees must match active taxa");
    }
}

void prepare_optimization() {
    // Without data there is nothing to prepare: every caller is refused here, before the
    // minimum and maximum steps are sought on an empty matrix.
    if (!datatag) error_exit("No data file has been read!");
    if (is_packed_for_xlik && !pack_for_xlik && links_in_force() && ram_tag_holds_lock(&opttag))
        ram_unlock(&opttag);
    if (ram_tag_holds_lock(&opttag)) {
        hold_scoring_minmax();
        return;
    }
    opttag = 0;  // a lock discarded from below leaves its tag stale
    is_packed_for_xlik = 0;
    if (ram_tag_holds_lock(&schtag))
        ram_unlock(&schtag);
    else
        schtag = 0;
    if (dovodu)
        refresh_charcodes_active_taxa();
    else
        calc_minmax_steps();
    complex_calls.pack_complexes();
    landmark_pass_calls.prepare_data();
    check_userdef_weighting_valid();
    if (!in_sector()) cost_matrix = ram_low_array_zero<uint32_t*>(static_cast<uint64_t>(nc) + 1);
    alloc_node_rows();
    if (!in_sector()) alloc_sankoff_vectors();
    bin_words2 = bin_words4 = 0;
    weighting_calls.prepare_binary_matrix();
    if (inappnucs) complex_calls.nuc_vodu_sets();
    fullopt_levels = ram_low_array<uint32_t>(static_cast<uint64_t>(nt) + 2);
    contpolylist = contvallist = nullptr;
    if (num_continuous_chars) {
        contpolylist = ram_low_array<int32_t>(static_cast<uint64_t>(nt) + 1);
        contvallist = ram_low_array<int32_t>(2 * static_cast<uint64_t>(nt) + 2);
    }
    fit_table_calls.build_weight_table(0);
    if (userdef_weighting_func) weighting_calls.extrapolate_sets();
    weighting_calls.autowt_setup(0);
    ram_lock(&opttag);
}

double full_tree_score(int32_t* tree) {
    if (dovodu && doautowt) return weighting_calls.autowt_tree_score(tree, 0);
    hold_scoring_minmax();
    check_taxa_if_needed(tree);
    postorder_nodes(nodlist, tree);
    weighting_calls.xvodu_select_set_values();
    if (inappnucs) complex_calls.reset_nuc_scores();
    for (int c = 0; c < nc; ++c) {
        if (coded(c)) {
            charcodes[c].scored_steps = 0;
            charcodes[c].score = 0.0;
        } else {
            chardownpass(tree, c);
        }
    }
    fields_downpass(tree);
    return assemble_score();
}

void uppass_final_states(int32_t* tree) {
    if (dovodu && doautowt) return;
    postorder_nodes(nodlist, tree);
    for (int c = 0; c < nc; ++c)
        if (!coded(c)) charuppass(tree, c);
    fields_finalpass(tree);
}

double full_tree_score_final(int32_t* tree) {
    double score = full_tree_score(tree);
    uppass_final_states(tree);
    return score;
}

void downpass_all_chars(int32_t* tree) {
    if (dovodu && doautowt) {
        weighting_calls.autowt_tree_score(tree, 0);
        return;
    }
    check_taxa_if_needed(tree);
    postorder_nodes(nodlist, tree);
    weighting_calls.xvodu_select_set_values();
    if (inappnucs) complex_calls.reset_nuc_scores();
    for (int c = 0; c < nc; ++c) chardownpass(tree, c);
}

void uppass_all_chars(int32_t* tree) {
    postorder_nodes(nodlist, tree);
    for (int c = 0; c < nc; ++c) charuppass(tree, c);
}

void optimize_tree(int32_t* tree) {
    downpass_all_chars(tree);
    uppass_all_chars(tree);
}

}  // namespace zem
