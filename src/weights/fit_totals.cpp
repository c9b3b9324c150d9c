// The fit total that "scores *" reports, read off the last full optimization, and the groups of
// a tree as binary characters for the group scores. Reads the binary-coded matrix, never
// rebuilds it; no output.
#include "weights/fit_totals.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "trees/treebuf.h"
#include "weights/binary_matrix.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <algorithm>

namespace zem {

uint32_t** group_rows = nullptr;
uint32_t** group_node_rows = nullptr;
uint32_t* group_node_ints = nullptr;
int32_t* group_field_steps = nullptr;
int32_t* group_field_char = nullptr;
int group_nchars = 0;
int group_words = 0;
int group_maxsteps = 0;
char_code_rec* dummy_charcodes = nullptr;

double chars_fit_sum() {
    if (xdovodu_stat) error_exit("Sorry, cannot calculate fit with extended implied weighting");
    if (actlandnc) error_exit("Sorry, cannot calculate fit with active landmark characters");
    // Characters scored by their own pass hold their implied cost; the coded ones are summed
    // from their fields below.
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        cc.score = cc.fit_flags[fit_flag_coded] ? 0.0 : 1.0 - cc.score;
    }
    for (int f = bin_nfields - 1; f >= 0; --f) {
        char_code_rec& cc = charcodes[bin_field_char[f]];
        int64_t s = bin_field_steps[f];
        if (f >= 16 * bin_words2) {
            if (f < bin_fields_used)
                cc.score = 1.0 - fit_of(s + cc.internal_steps - cc.min_steps);
        } else if (f < bin_fields2_used) {
            // Every binary component of a character has a minimum of one step.
            cc.score += 1.0 - fit_of(s + cc.internal_steps - 1);
        }
    }
    double total = 0.0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (cc.active && cc.min_steps != cc.max_steps) total += cc.weight * cc.score;
    }
    return total;
}

namespace {

void put_group_value(int t, int g, uint32_t value) {
    uint32_t& word = group_rows[t][g / 16];
    int shift = 2 * (g % 16);
    word = (word & ~(3u << shift)) | (value << shift);
}

}  // namespace

void tree_groups_as_chars(anc_vector_rec tree, const uint8_t* exclude) {
    int nodes = tree[nt];
    int bound = std::max(0, nodes - nt - 1);
    int bound_words = (bound + 15) / 16;
    group_rows = ram_rows_of<uint32_t>(2 * nt, bound_words);
    for (int t = 0; t < nt; ++t) std::fill_n(group_rows[t], bound_words, 0xFFFFFFFFu);
    dummy_charcodes = ram_low_array_zero<char_code_rec>(static_cast<uint64_t>(bound) + 1);

    // ladd[v]: the present, counted taxa below v.
    auto counted = [&](int t) { return tree[t] != 0 && !(exclude && exclude[t]); };
    for (int v = nt; v < nodes; ++v) ladd[v] = 0;
    for (int t = 0; t < nt; ++t) {
        if (!counted(t)) continue;
        for (int a = tree[t];; a = tree[a]) {
            ++ladd[a];
            if (a == nt) break;
        }
    }

    int made = 0, maxsteps = 0;
    int all = ladd[nt];
    for (int v = nt + 1; v < nodes; ++v) {
        int inside = ladd[v];
        // A node that adds no taxon to its ancestor's group makes no character; nor does one
        // whose taxa are all left out, which would be no group at all.
        if (inside == ladd[tree[v]] || inside == 0) continue;
        for (int t = 0; t < nt; ++t) {
            if (!counted(t)) continue;
            int a = tree[t];
            while (a != v && a != nt && ladd[a] <= inside) a = tree[a];
            put_group_value(t, made, a == v ? 2u : 1u);
        }
        int steps = std::min(all - inside + 1, inside);
        maxsteps += steps;
        char_code_rec& cc = dummy_charcodes[made];
        cc.weight = 1;
        cc.type = 1;
        cc.active = 1;
        cc.two_state = 1;
        cc.states_present = 3;
        cc.num_states = cc.state_span = 2;
        cc.min_steps = 1;
        cc.max_steps = steps;
        cc.variable = steps > 1;
        cc.fit_flags[fit_flag_coded] = 1;
        ++made;
    }
    group_nchars = made;
    group_words = (made + 15) / 16;
    group_maxsteps = maxsteps;
    int fields = 16 * group_words;
    group_field_steps = ram_low_array_zero<int32_t>(static_cast<uint64_t>(fields) + 1);
    group_field_char = ram_low_array_zero<int32_t>(static_cast<uint64_t>(fields) + 1);
    for (int f = 0; f < made; ++f) group_field_char[f] = f;
    group_node_ints = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nt) + 2);
    group_node_rows = ram_low_array_zero<uint32_t*>(2 * static_cast<uint64_t>(nt));
    uint32_t** unions = ram_rows_of<uint32_t>(nt, group_words, true);
    for (int n = 0; n < nt; ++n) group_node_rows[nt + n] = unions[n];
}

}  // namespace zem
