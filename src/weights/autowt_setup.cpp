// The set-up of auto-weighted optimization: the refusals of the data, the per-character
// records, the terminal rows, the transformation weight tables and every work area of the
// optimization, from the arena's low end under the caller's lock. Nothing allocated later.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

namespace zem {

// Turns the character matrix into the rows and tables that auto-weighted scoring reads, held in
// globals shared with the swapper. autowt_setup fixes the node and character counts first, because
// every row is sized from them, then builds the weight tables and work areas, and last fills one
// record per kept character. Search mode keeps only active characters showing more than one state
// and numbers terminals by packed position; the other mode keeps every character and the plain
// taxon order. Branch swapping needs the search mode, since its vectors are allocated in no other.
int autowt_ntax = 0, autowt_nodes = 0, autowt_nchars = 0, autowt_search_mode = 0;
autowt_char_rec* mycharcodes = nullptr;
autowt_char_rec* csetts = nullptr;
double *autowt_weight_table = nullptr, *autowt_marginal = nullptr;
uint32_t** autowt_sets = nullptr;
uint32_t **autowt_sets_work = nullptr, **autowt_sets_saved = nullptr,
         **autowt_sets_scratch = nullptr;
uint32_t** autowt_known = nullptr;
uint8_t** autowt_polymorph = nullptr;
int32_t autowt_unit_costs[256], autowt_add_costs[256], autowt_counts[256];
uint8_t* autowt_lowbit = nullptr;
int32_t **autowt_min_counts = nullptr, **autowt_max_counts = nullptr;
// Both are -1 while no clade is clipped. The swapper also leaves them at -1 for a clade hanging
// from the root, beside terminal 0, which it evaluates without cutting.
int autowt_clip_node = -1, autowt_clip_parent = -1;
uint32_t* autowt_clip_root_sets = nullptr;
uint32_t autowt_missing = AUTOWT_ALL;

uint32_t *autowt_allowed = nullptr, *autowt_assigned = nullptr, *autowt_final = nullptr,
         *autowt_kn = nullptr;
int32_t *autowt_rep = nullptr, *autowt_mult = nullptr;
uint8_t *autowt_chain_side = nullptr, *autowt_takes_child = nullptr, *autowt_tip_fixed = nullptr;
int32_t* autowt_san_vec = nullptr;
int32_t *autowt_node_list = nullptr, *autowt_work_list = nullptr,
        *autowt_takes_child_list = nullptr, *autowt_noinfo_list = nullptr,
        *autowt_fixed_list = nullptr;
int autowt_work_end = 0, autowt_takes_child_end = 0, autowt_noinfo_end = 0,
    autowt_fixed_end = 0;
autowt_frame* autowt_frames = nullptr;
int32_t* autowt_chain_buf = nullptr;
uint32_t* autowt_out = nullptr;
autowt_rest_rec* autowt_rest = nullptr;
int32_t* autowt_work_pos = nullptr;
int autowt_rest_bound_on = 1;

namespace {

// Sankoff records copy their costs into a 16 x 16 table.
int32_t* autowt_sankoff_tables = nullptr;

// The marginal at n is the price of going from n to n + 1 transformations, and the message counts
// those beyond the first, hence n - 1. The first two marginals are both 1, so n is at least 2
// here.
[[noreturn]] void autowt_refuse_convexity(int n) {
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "Auto-weighted optimization requires convex or lineal user\ndefined weighting "
                  "functions, but implied weight for %i\nextra transformations (%.5f) has been "
                  "defined as greater\nthan implied weight for %i (%.5f)",
                  n - 1, autowt_marginal[n], n - 2, autowt_marginal[n - 1]);
    error_exit(aprinbuf);
}

// The states a character may show: in search mode the packing has trimmed the states seen in
// one taxon only from the present set, but they still count as transformations here.
uint32_t autowt_present_states(int c, int mode) {
    uint32_t present = charcodes[c].states_present;
    if (mode && uninf_states) present |= static_cast<uint32_t>(uninf_states[c]);
    return present;
}

void autowt_check_and_count(int mode) {
    autowt_nchars = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active) {
            if (cc.continuous || cc.type == 16)
                error_exit("Auto-weighted optimization cannot handle continuous/landmark "
                           "characters");
            if (cc.num_states > 16) {
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "Auto-weighted optimization can handle 16 states at the most.\n"
                              "Character %i has too many states (%i)",
                              c, static_cast<int>(cc.num_states));
                error_exit(aprinbuf);
            }
        }
        // This test must stay the same as the one in the filling loop of autowt_setup, or the
        // number of rows would not match the characters put in them. Outside search mode inactive
        // characters get a row too, though the refusals above pass over them.
        if (!mode || (cc.active && std::popcount(autowt_present_states(c, mode)) > 1))
            ++autowt_nchars;
    }
}

void autowt_build_weight_tables() {
    const int n = autowt_nodes;
    autowt_weight_table = ram_low_array_zero<double>(static_cast<uint64_t>(n) + 2);
    autowt_marginal = ram_low_array_zero<double>(static_cast<uint64_t>(n) + 2);
    double* w = autowt_weight_table;
    w[0] = 0.0;
    if (n >= 1) w[1] = 1.0;
    if (n >= 2) w[2] = 2.0;
    if (!userdef_weighting_func) {
        // The first two transformations cost 1 each, and x = i - 2 further ones cost x * konk /
        // (konk + x) together. With konk 6, w[5] = 2 + 18 / 9 = 4 and w[8] = 2 + 36 / 12 = 5: each
        // extra one adds less.
        for (int i = 3; i <= n; ++i) w[i] = 2 + (i - 2) * konk / (konk + i - 2);
    } else {
        int m = build_weight_table(1);
        // The first step of the user's function becomes the unit, to agree with w[1] - w[0] = 1.
        // If fitf starts 0, 2, 3, then d is 2 and inc(1) is 0.5.
        double d = fitf[1] - fitf[0];
        auto inc = [&](int i) { return (fitf[i + 1] - fitf[i]) / d; };
        for (int i = 3; i <= n; ++i) w[i] = w[i - 1] + (i <= m - 1 ? inc(i - 2) : inc(m - 1));
    }
    // Entry i is the cost of one more transformation when i are already there, so the last one
    // filled is n - 1 and the spare entries stay zero.
    for (int i = 0; i < n; ++i) autowt_marginal[i] = w[i + 1] - w[i];
    // Convexity is tested only after all marginals are filled, as each is compared with the one
    // before it. An equal marginal passes, so a lineal function is accepted.
    if (userdef_weighting_func)
        for (int i = 1; i < n; ++i)
            if (autowt_marginal[i] > autowt_marginal[i - 1]) autowt_refuse_convexity(i);
}

void autowt_fill_small_tables() {
    autowt_lowbit = ram_low_array<uint8_t>(65536);
    // An empty set has no lowest state; 32 lies outside the valid answers 0 to 15. For other sets
    // the entry is the lowest state's number: binary 101000 gives 3.
    autowt_lowbit[0] = 32;
    for (int v = 1; v < 65536; ++v) autowt_lowbit[v] = static_cast<uint8_t>(std::countr_zero(
                                        static_cast<unsigned>(v)));
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Both tables are flat, 16 entries to a row. Between states 2 and 5 the unordered cost
            // is 1 and the additive cost 3.
            autowt_unit_costs[i * 16 + j] = i != j;
            autowt_add_costs[i * 16 + j] = std::abs(i - j);
        }
}

// A terminal's cell into its rows: missing, polymorphic or a single state.
void autowt_classify_cell(int r, int t, uint32_t cell, uint32_t present) {
    uint32_t& set = autowt_sets_work[r][t];
    uint32_t& known = autowt_known[r][t];
    autowt_polymorph[r][t] = 0;
    // A cell showing all the present states says nothing about the terminal, so it counts as
    // missing. With present states 0111, cell 0111 is missing and 0011 is polymorphic, or missing
    // too under slfwt_nopolymorphisms. A character with one present state thus has every cell
    // showing it treated as missing.
    if (cell == present || cell == MISSING || (std::popcount(cell) > 1 && slfwt_nopolymorphisms)) {
        known = 0;
        set = autowt_missing;
        return;
    }
    set = known = cell & 0xffffu;
    if (std::popcount(cell) > 1) autowt_polymorph[r][t] = 1;
}

void autowt_fill_record(int r, int c, int mode) {
    const char_code_rec& cc = charcodes[c];
    autowt_char_rec& rec = mycharcodes[r];
    rec.weight = static_cast<int32_t>(cc.weight);
    rec.changed = 0;
    rec.states = static_cast<int32_t>(cc.num_states);
    rec.character = c;
    rec.current_score = rec.saved_score = rec.candidate_score = 0.0;
    rec.additive = cc.additive;
    // Without a cost matrix the character falls back to the additive or unit costs below.
    rec.sankoff = cc.sankoff && cc.costs;
    rec.asymmetric = cc.asymmetric;
    rec.ancestral = cc.ancestral;
    if (rec.sankoff) {
        int32_t* table = autowt_sankoff_tables + static_cast<uint64_t>(r) * 256;
        int s = std::min(rec.states, maxstate);
        // The source rows are maxstate wide and the copy's are 16, so the index is recomputed:
        // with maxstate 32, the cost for states 2 and 3 moves from entry 67 to 35. Pairs beyond
        // the character's own states get 32700, and 0 on the diagonal, so that no entry is left
        // unset.
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                table[i * 16 + j] = i < s && j < s ? cc.costs[i * maxstate + j] : (i != j) * 32700;
        rec.cost_rows = table;
    } else {
        rec.cost_rows = rec.additive ? autowt_add_costs : autowt_unit_costs;
    }
    uint32_t present = autowt_present_states(c, mode);
    for (int t = 0; t < autowt_ntax; ++t) {
        // Columns follow the packed order in search mode, so the matrix must be read through the
        // map back to the original taxon.
        int taxon = mode ? backfrompack[t] : t;
        autowt_classify_cell(r, t, cell_at(taxon, c), present);
    }
    // Numbers from autowt_ntax up are internal nodes. They start with every state allowed and none
    // known.
    for (int n = autowt_ntax; n < autowt_nodes; ++n) {
        autowt_sets_work[r][n] = AUTOWT_ALL;
        autowt_known[r][n] = 0;
    }
    // The count tables exist in search mode only; their pointers are null otherwise.
    if (mode) {
        std::fill(autowt_min_counts[r], autowt_min_counts[r] + 256, 0);
        std::fill(autowt_max_counts[r], autowt_max_counts[r] + 256, 0);
    }
}

}  // namespace

// autowt_ntax serves both as the number of terminals and as the root's number. Changing it here
// resizes nothing: autowt_nodes and the work areas keep the values from the set-up.
void autowt_set_root_node(int n) { autowt_ntax = n; }

void autowt_setup(int mode) {
    if (!doautowt) return;
    autowt_search_mode = mode;
    autowt_ntax = mode ? ntax : nt;
    // A binary tree of 5 terminals has 9 nodes: terminals 0 to 4, the root 5 and internal nodes 6
    // to 8. Without taxa the count is -1, and the set-up stops after the refusals.
    autowt_nodes = autowt_ntax > 0 ? 2 * autowt_ntax - 1 : -1;
    autowt_check_and_count(mode);
    if (autowt_nodes < 1) return;
    autowt_missing = MISSING & 0xffffu;
    // At least one row is allocated even when no character is kept.
    const int nodes = autowt_nodes, rows = std::max(autowt_nchars, 1);
    const uint64_t un = static_cast<uint64_t>(nodes) + 1;

    mycharcodes = ram_low_array_zero<autowt_char_rec>(static_cast<uint64_t>(rows));
    // A second name for the same records, not a copy: a change through either pointer shows in
    // both.
    csetts = mycharcodes;
    autowt_sets_work = ram_rows_of<uint32_t>(rows, nodes + 1);
    autowt_sets_saved = mode ? ram_rows_of<uint32_t>(rows, nodes + 1) : nullptr;
    autowt_sets_scratch = mode ? ram_rows_of<uint32_t>(rows, nodes + 1) : nullptr;
    autowt_sets = autowt_sets_work;
    autowt_known = ram_rows_of<uint32_t>(rows, nodes + 1);
    autowt_polymorph = ram_rows_of<uint8_t>(rows, autowt_ntax + 1);
    autowt_min_counts = mode ? ram_rows_of<int32_t>(rows, 256) : nullptr;
    autowt_max_counts = mode ? ram_rows_of<int32_t>(rows, 256) : nullptr;
    // Each row has its own 256 entries, Sankoff or not, so a record finds its table by row number
    // alone. Only Sankoff rows are filled.
    autowt_sankoff_tables = ram_low_array<int32_t>(static_cast<uint64_t>(rows) * 256);

    autowt_build_weight_tables();
    autowt_fill_small_tables();

    autowt_allowed = ram_low_array_zero<uint32_t>(un);
    autowt_assigned = ram_low_array_zero<uint32_t>(un);
    autowt_final = ram_low_array_zero<uint32_t>(un);
    autowt_kn = ram_low_array_zero<uint32_t>(un);
    autowt_rep = ram_low_array_zero<int32_t>(un);
    autowt_mult = ram_low_array_zero<int32_t>(un);
    autowt_chain_side = ram_low_array_zero<uint8_t>(un);
    autowt_takes_child = ram_low_array_zero<uint8_t>(un);
    autowt_tip_fixed = ram_low_array_zero<uint8_t>(un);
    autowt_san_vec = ram_low_array_zero<int32_t>(un * 16);
    autowt_node_list = ram_low_array_zero<int32_t>(un);
    autowt_work_list = ram_low_array_zero<int32_t>(un);
    autowt_takes_child_list = ram_low_array_zero<int32_t>(un);
    autowt_noinfo_list = ram_low_array_zero<int32_t>(un);
    autowt_fixed_list = ram_low_array_zero<int32_t>(un);
    autowt_frames = ram_low_array_zero<autowt_frame>(un);
    autowt_chain_buf = ram_low_array_zero<int32_t>(un);
    autowt_out = ram_low_array_zero<uint32_t>(un);
    autowt_rest = ram_low_array_zero<autowt_rest_rec>(un);
    autowt_work_pos = ram_low_array_zero<int32_t>(un);
    if (mode) {
        autowt_swap_tree = ram_low_array_zero<int32_t>(un);
        autowt_dest_list = ram_low_array_zero<int32_t>(un);
        autowt_reroot_list = ram_low_array_zero<int32_t>(un);
        autowt_reroot_depth = ram_low_array_zero<int32_t>(un);
        autowt_child_first = ram_low_array_zero<int32_t>(un);
        autowt_child_second = ram_low_array_zero<int32_t>(un);
        autowt_clip_root_sets = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(rows));
        // These are indexed by node first and character second, the reverse of the state rows
        // above.
        autowt_branch_sets = ram_rows_of<uint32_t>(nodes, rows);
        autowt_branch_sets_saved = ram_rows_of<uint32_t>(nodes, rows);
        autowt_insert_cost = ram_rows_of<double>(rows, (nodes + 1) * 16);
        autowt_insert_cost_saved = ram_rows_of<double>(rows, (nodes + 1) * 16);
        autowt_min_counts_saved = ram_rows_of<int32_t>(rows, 256);
        autowt_max_counts_saved = ram_rows_of<int32_t>(rows, 256);
        // One bit per candidate move, 32 to a word: candidate 37 is bit 5 of word 1. For 33 nodes
        // this gives 2 words and a spare one.
        autowt_bits_words = (nodes + 31) / 32 + 1;
        autowt_supported_bits = ram_rows_of<uint32_t>(nodes + 1, autowt_bits_words);
        autowt_clip_order = ram_low_array_zero<int32_t>(un);
        autowt_kept_tree = ram_low_array_zero<int32_t>(un);
        backvert = ram_low_array_zero<int32_t>(un);
        // One slot is kept even when numbackbuf is 0; the swapper then skips the cycle check.
        const int slots = std::max(numbackbuf, 1);
        backbuf = ram_rows_of<int32_t>(slots, nodes + 1);
        backbuf_scores = ram_low_array_zero<double>(static_cast<uint64_t>(slots));
    }

    int r = 0;
    for (int c = 0; c < nc && r < autowt_nchars; ++c) {
        const char_code_rec& cc = charcodes[c];
        // Skipped characters do not advance r, so rows stay dense and the record's character field
        // is the way back to the matrix column.
        if (mode && !(cc.active && std::popcount(autowt_present_states(c, mode)) > 1)) continue;
        autowt_fill_record(r++, c, mode);
    }
    autowt_clip_node = autowt_clip_parent = -1;
}

}  // namespace zem
