// One character's fit under implied weighting, the column-by-column length of additive and
// state-tree characters, and the debugging printer of a state word. The fit is read from the
// fit table (weights/fit_tables.h) for whole steps; no allocation but cstree_char_length's
// scratch, given back before it returns.
#include "data/cstree_codes.h"
#include "data/data.h"
#include "engine/char_passes_internal.h"
#include "engine/fit_table_state.h"
#include "engine/fullopt.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "engine/parallel_sector_state.h"
#include "interp/run_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>

namespace zem {

// The fit of h extra steps: the table when it reaches h, else the table's formula (or, with a
// user weighting function, its last value).
namespace {

double concave(double x) { return x > 0 ? x / (konk + x) : 0.0; }

bool in_sector() { return ss_recurse_level || slave_running_a_sector; }

// The character a record belongs to, or -1 for records outside the data set's (group
// characters and the like, which extended implied weighting does not touch).
int character_of(const char_code_rec* rec) {
    if (!charcodes || rec < charcodes || rec >= charcodes + nc) return -1;
    return static_cast<int>(rec - charcodes);
}

// Under several concavities a character's own concavity (none: the reference one) and the
// factor that makes its first step cost as under the reference.
double own_concave(int c, double x) {
    if (x <= 0) return 0.0;
    double k = multik_userk[c] > 0 ? multik_userk[c] : konk;
    double factor = multik_eqfact ? multik_eqfact[c] : 1.0;
    return factor * x / (x + k);
}

// Extended implied weighting: a constant-weight character costs a fixed amount per step; a
// member of a weighting set hands its homoplasy to the set (its fit comes later, from the
// set); any other character is weighted by its own concavity when characters have their own.
double extended_fit(char_code_rec* rec, int c, double hc, double hs, int64_t h) {
    double w = rec->weight;
    bool landmark = rec->type == 16;
    double x = rec->continuous ? hc : rec->sankoff && !rec->state_tree ? hs : h;
    if (landmark) x = rec->real_steps - rec->cont_min;
    if (xdovodu_fixwt_user[c]) {
        // A step matrix's constant-weight steps are its cost units, as a search counts them
        // and as its weighting set would.
        if (rec->sankoff && !rec->state_tree && !rec->continuous && !landmark)
            x = static_cast<double>(h);
        rec->score = x * xdovodu_factor;
        return rec->score * w;
    }
    if (xdovodu_isinset_user[c] >= 0) {
        double amount = x * w;
        // A Sankoff character's homoplasy goes to its set as it is, not clamped at 0.
        if (rec->sankoff && !rec->state_tree && !rec->continuous && !landmark)
            amount = static_cast<double>(int64_t{rec->scored_steps} + rec->internal_steps -
                                         rec->min_steps) *
                     w;
        weighting_calls.add_set_homoplasy(c, xdovodu_isinset_true[c], amount);
        if (landmark) return rec->score * w;
        rec->score = 0.0;
        return 0.0;
    }
    if (landmark) return rec->score * w;
    double fit;
    if (rec->continuous || (rec->sankoff && !rec->state_tree))
        fit = multik_is_on ? own_concave(c, x) : concave(x);
    else if (!multik_is_on)
        fit = fit_table_calls.fit_of(h);
    else if (multik_fitf && multik_fitf[c])
        fit = weighting_calls.own_table_fit(c, multik_fitf[c], h);
    else
        fit = own_concave(c, static_cast<double>(h));
    rec->score = fit;
    return fit * w;
}

}  // namespace

void constant_char_base_to_set(char_code_rec* rec) {
    const int c = character_of(rec);
    if (c < 0 || !dovodu || !xdovodu_stat || !xdovodu_isinset_user || !xdovodu_isinset_true)
        return;
    if (in_sector() || xdovodu_isinset_true[c] < 0) return;
    weighting_calls.add_set_homoplasy(
        c, xdovodu_isinset_true[c], static_cast<double>(rec->internal_steps) * rec->weight);
}

double char_implied_fit(char_code_rec* rec) {
    int c = character_of(rec);
    bool extended =
        c >= 0 && dovodu && xdovodu_stat && xdovodu_isinset_user && xdovodu_isinset_true;
    double w = rec->weight;
    int64_t base = rec->internal_steps;
    if (rec->min_steps == rec->max_steps) {
        constant_char_base_to_set(rec);
        return 0.0;
    }
    double hc = 0, hs = 0;
    int64_t h = static_cast<int64_t>(rec->scored_steps) + base - rec->min_steps;
    if (h < 0) h = 0;
    if (rec->continuous) {
        hc = rec->real_steps + static_cast<double>(base) - rec->cont_min;
        if (ss_recurse_level)
            hc = rec->real_steps + static_cast<double>(base) / 1000 - rec->cont_min;
        if (slave_running_a_sector) hc = rec->real_steps + rec->cont_max - rec->cont_min;
    } else if (rec->sankoff && !rec->state_tree) {
        hs = static_cast<double>(h) / (rec->least_cost ? rec->least_cost : 1);
    }
    if (extended) return extended_fit(rec, c, hc, hs, h);
    double fit;
    if (rec->continuous)
        fit = concave(hc);
    else if (rec->sankoff && !rec->state_tree)
        fit = concave(hs);
    else
        fit = fit_table_calls.fit_of(h);
    rec->score = fit;
    return fit * w;
}

double cstree_char_length(int c, int32_t* tree) {
    char_code_rec& cc = charcodes[c];
    bool state_tree = cc.sankoff && cc.state_tree;
    int branches = 0;
    const uint32_t* codes = state_tree ? cstree_binary_codes(&cc, &branches) : nullptr;
    int lo = cc.states_present ? std::countr_zero(cc.states_present) : 0;
    int hi = cc.states_present ? 31 - std::countl_zero(cc.states_present) : 0;
    // The columns in use: one per branch of a state tree that parts present states; a column
    // beyond them would be empty in every terminal and count a step at every node.
    int columns = state_tree ? std::max(branches, 1) : maxstate < 32 ? maxstate : 32;
    uint32_t all = states_mask(columns);
    char* mark = ram_low_mark();
    uint32_t* can1 = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz));
    uint32_t* can0 = ram_low_array<uint32_t>(static_cast<uint64_t>(nodz));
    uint32_t steps[32] = {};
    uint32_t code_columns = all;
    for (int t = 0; t < nt; ++t) {
        uint32_t x = cell_at(t, c);
        if (x == MISSING || !x) {
            can1[t] = can0[t] = all;
        } else if (state_tree) {
            can1[t] = can0[t] = 0;
            for (int s = lo; s <= hi; ++s) {
                if (!((x >> s) & 1u)) continue;
                can1[t] |= codes[s] & code_columns;
                can0[t] |= ~codes[s] & code_columns;
            }
        } else {
            can1[t] = ((x | (x - 1)) >> 1) & all;
            can0[t] = (x & 1u) ? all : all & ~((1u << std::countr_zero(x)) - 1);
        }
    }
    int nodes = tree[nt] - nt;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        if (b < 0 || sis[b] < 0) {
            uint32_t z = can0[a], o = can1[a];
            if (b >= 0) {
                z &= can0[b];
                o &= can1[b];
            }
            uint32_t empty = ~(z | o) & all;
            for (uint32_t e = empty; e; e &= e - 1) ++steps[std::countr_zero(e)];
            can0[node] = z | empty;
            can1[node] = o | empty;
            continue;
        }
        uint32_t z = 0, o = 0;
        for (int j = 0; j < columns; ++j) {
            uint32_t bit = 1u << j, lack0 = 0, lack1 = 0;
            for (int ch = a; ch >= 0; ch = sis[ch]) {
                lack0 += !(can0[ch] & bit);
                lack1 += !(can1[ch] & bit);
            }
            if (lack1 > lack0) {
                z |= bit;
                steps[j] += lack0;
            } else {
                o |= bit;
                if (lack1 == lack0) z |= bit;
                steps[j] += lack1;
            }
        }
        can0[node] = z;
        can1[node] = o;
    }
    for (int j = 0; j < columns; ++j) {
        if (!steps[j]) continue;
        cc.scored_steps += steps[j];
        cc.score += fit_table_calls.fit_of(static_cast<int64_t>(steps[j]) - 1 + cc.internal_steps);
    }
    ram_release_low(mark);
    return cc.weight * cc.score;
}

}  // namespace zem
