// One character's fit under implied weighting, the column-by-column length of additive and
// state-tree characters, and the debugging printer of a state word. The fit is read from the
// fit table (weights/fit_tables.h) for whole steps; no allocation but cstree_char_length's
// scratch, given back before it returns.
#include "data/cstree_codes.h"
#include "data/data.h"
#include "engine/char_passes_internal.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "parallel/parallel.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <bit>

namespace zem {

// The fit of h extra steps: the table when it reaches h, else the table's formula (or, with a
// user weighting function, its last value).
double fit_of(int64_t h) {
    if (h <= 0) return 0.0;
    if (fitf && h <= globmaxh) return fitf[h];
    if (userdef_weighting_func && fitf && globmaxh >= 0) return fitf[globmaxh];
    double x = static_cast<double>(h);
    return x / (konk + x);
}

namespace {

double concave(double x) { return x > 0 ? x / (konk + x) : 0.0; }

}  // namespace

double char_implied_fit(char_code_rec* rec) {
    if (rec->min_steps == rec->max_steps) return 0.0;
    double w = rec->weight;
    int64_t base = rec->internal_steps;
    double fit;
    if (rec->continuous) {
        double hc = rec->real_steps + static_cast<double>(base) - rec->cont_min;
        if (ss_recurse_level)
            hc = rec->real_steps + static_cast<double>(base) / 1000 - rec->cont_min;
        if (slave_running_a_sector) hc = rec->real_steps + rec->cont_max - rec->cont_min;
        fit = concave(hc);
    } else if (rec->sankoff && !rec->state_tree) {
        int64_t h = static_cast<int64_t>(rec->scored_steps) + base - rec->min_steps;
        if (h < 0) h = 0;
        double hs = static_cast<double>(h) / (rec->least_cost ? rec->least_cost : 1);
        fit = concave(hs);
    } else {
        fit = fit_of(static_cast<int64_t>(rec->scored_steps) + base - rec->min_steps);
    }
    rec->score = fit;
    return fit * w;
}

double cstree_char_length(int c, int32_t* tree) {
    char_code_rec& cc = charcodes[c];
    bool state_tree = cc.sankoff && cc.state_tree;
    const uint32_t* codes = state_tree ? cstree_binary_codes(&cc) : nullptr;
    int lo = cc.states_present ? std::countr_zero(cc.states_present) : 0;
    int hi = cc.states_present ? 31 - std::countl_zero(cc.states_present) : 0;
    // The columns in use: a state tree's codes have at most hi - lo bits; a column beyond
    // them would be empty in every terminal and count a step at every node.
    int columns = state_tree ? hi - lo + 1 : maxstate < 32 ? maxstate : 32;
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
        cc.score += fit_of(static_cast<int64_t>(steps[j]) - 1 + cc.internal_steps);
    }
    ram_release_low(mark);
    return cc.weight * cc.score;
}

void print_state_bits(const char* title, uint32_t word, int group, const char* sep) {
    print_strings(title, "  ");
    for (int b = 31; b >= 0; --b) {
        print_strings((word >> b) & 1u ? "1" : "0");
        if (group > 0 && b % group == 0) print_strings(sep);
    }
    print_newline();
}

}  // namespace zem
