// The census of each character's states and the minimum and maximum steps of every kind of
// character, recomputed only for the characters marked stale and only while ccodetag is 0.
// Prints nothing but the notices of filled cells; reads no input.
#include "data/minmax.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/sankoff_min.h"
#include "interp/errors.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include "weights/weights_state.h"
#include <algorithm>
#include <bit>
#include <vector>
#include <cstdlib>

namespace zem {

int use_exact_mincalc = 1;
int just_set_minmax = 0;
int have_sankoff = 0;
int actlandnc = 0;
int sankoff_warned = 0;
uint32_t* san_state_coex = nullptr;
int32_t* dapost = nullptr;
uint64_t minmax_all_taxa_count = 0;

static bool included(int t) { return !check_only_active_taxa || taxact[t]; }
static bool not_observed(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The bush of the included taxa in the working form: the root nt holds them all as sisters.
static void build_bush() {
    int first = -1, last = -1, count = 0;
    for (int t = 0; t < nt; ++t) {
        if (!included(t)) continue;
        if (last < 0)
            first = t;
        else
            sis[last] = t;
        last = t;
        ++count;
    }
    if (last >= 0) sis[last] = -1;
    lef[nt] = first;
    sis[nt] = -1;
    nodfork[nt] = count;
    nodlist[0] = nt;
    dapost = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
}

void apply_user_maxstate(int c) {
    char_code_rec& cc = charcodes[c];
    if (!user_maxstate || cc.state_tree) return;
    int m = static_cast<int>(cc.cont_max);
    if (m > 0) cc.num_states = cc.state_span = static_cast<uint32_t>(m);
}

// Fills a polymorphic cell of an additive character to the range of its states.
static uint32_t fill_range(uint32_t cell) {
    int lo = lowest_bit(cell), hi = highest_bit(cell);
    uint32_t range = 0;
    for (int s = lo; s <= hi; ++s) range |= 1u << s;
    return range;
}

void minmax_steps_range(int c) {
    char_code_rec& cc = charcodes[c];
    if (cc.continuous) {
        cc.two_state = 0;
        uint32_t top = 0;
        for (int t = 0; t < nt; ++t) {
            uint32_t hi = matrix4[t][c] >> 16;
            if (hi != 65535 && hi > top) top = hi;
        }
        cc.num_states = cc.state_span = top;
        return;
    }
    uint32_t present = 0, informative = 0, seen = 0;
    bool fill = cc.additive && !cc.sankoff;
    for (int t = nt - 1; t >= 0; --t) {
        uint32_t cell = cell_at(t, c);
        if (not_observed(cell)) continue;
        if (fill && included(t) && bit_count(cell) > 1) {
            uint32_t range = fill_range(cell);
            if (range != cell) {
                print_message("Warning: char. ", int_to_str(c), ", taxon", int_to_str(t),
                              ", converted to range       ");
                cell = range;
                set_cell_at(t, c, cell);
            }
        }
        seen |= cell;
        if (included(t)) {
            informative |= cell & present;
            present |= cell;
        }
    }
    cc.states_present = present;
    cc.informative_states = informative;
    cc.state_span = seen ? static_cast<uint32_t>(highest_bit(seen) + 1) : 0;
    if (present) {
        // A step-matrix character keeps the states of the taxa left out (inactive ones): they
        // stay open to the inner nodes, as a scoring over all the taxa leaves them.
        cc.num_states = static_cast<uint32_t>(highest_bit(cc.sankoff ? seen : present) + 1);
        if (cc.sankoff) apply_user_maxstate(c);
        cc.two_state = bit_count(present) <= 2;
    } else {
        cc.num_states = 0;
        cc.two_state = 0;
    }
}

// Inside a sector's data a character keeps the minimum it brought (its maximum one above).
// A member of a weighting set is counted on the sector's cells instead, except a Sankoff
// character: its border terminals' cost vectors, which the cells do not show, can make it
// vary where the cells look constant.
static bool sector_shortcut(int c) {
    bool in_user_set =
        dovodu && xdovodu_stat && xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0;
    return (!in_user_set || charcodes[c].sankoff) && (ss_recurse_level || slave_running_a_sector);
}

// Bounds of a continuous cell in thousandths; "?" is the whole range 0 to 65535.
static void cont_bounds(int t, int c, uint32_t* lo, uint32_t* hi) {
    uint32_t cell = matrix4[t][c];
    *lo = cell & 0xFFFF;
    *hi = cell >> 16;
}

static long long distance_to(uint32_t v, uint32_t lo, uint32_t hi) {
    if (v < lo) return static_cast<long long>(lo) - v;
    if (v > hi) return static_cast<long long>(v) - hi;
    return 0;
}

// The least cost of a root value over the bush of the included taxa.
static long long cont_bush_cost(int c) {
    long long best = 1000000000;
    for (int t = 0; t < nt; ++t) {
        if (!included(t)) continue;
        uint32_t lo, hi;
        cont_bounds(t, c, &lo, &hi);
        bool lo_tried = false, hi_tried = false;
        for (int e = 0; e < t && !(lo_tried && hi_tried); ++e) {
            if (!included(e)) continue;
            uint32_t elo, ehi;
            cont_bounds(e, c, &elo, &ehi);
            lo_tried |= elo == lo;
            hi_tried |= ehi == hi;
        }
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? lo_tried : hi_tried) continue;
            uint32_t v = side == 0 ? lo : hi;
            long long cost = 0;
            for (int u = 0; u < nt && cost < best; ++u) {
                if (!included(u)) continue;
                uint32_t ulo, uhi;
                cont_bounds(u, c, &ulo, &uhi);
                cost += distance_to(v, ulo, uhi);
            }
            if (cost < best) best = cost;
        }
    }
    return best;
}

static void minmax_continuous(int c) {
    char_code_rec& cc = charcodes[c];
    cc.min_steps = 1;
    cc.max_steps = 2;
    if (sector_shortcut(c)) {
        cc.variable = 1;
        return;
    }
    uint32_t most_lo = 0, least_hi = 0;
    bool known = false;
    for (int t = 0; t < nt; ++t) {
        if (!included(t)) continue;
        uint32_t lo, hi;
        cont_bounds(t, c, &lo, &hi);
        if (lo == 0 && hi == 65535) continue;
        if (!known || lo > most_lo) most_lo = lo;
        if (!known || hi < least_hi) least_hi = hi;
        known = true;
    }
    if (!known || most_lo < least_hi) {
        cc.variable = 0;
        cc.states_present = 0;
        cc.cont_min = cc.cont_max = 0;
        cc.max_steps = cc.min_steps = 0;
        return;
    }
    cc.cont_min = (static_cast<double>(most_lo) - least_hi) / 1000;
    if (slave_running_a_sector) {
        cc.cont_max = cc.internal_steps / 1000.0;
        return;
    }
    cc.cont_max = static_cast<double>(cont_bush_cost(c)) / 1000;
    cc.variable = cc.cont_min < cc.cont_max;
    cc.min_steps = cc.variable ? 1 : 0;
    cc.max_steps = cc.variable ? 2 : 0;
}

// --- Discrete characters --------------------------------------------------------------------

// The ancestral-state cell of character c in the view of the cell width.
static uint32_t ancestral_cell(int c) {
    if (celldim == 1) return ancstates1[c];
    if (celldim == 2) return ancstates[c];
    return ancstates4[c];
}

// The roots a Sankoff maximum may take: every state below k, or only those of the ancestral
// cell when the character has the ancestral-state flag (all of them when that cell holds none).
static uint32_t sankoff_roots(int c, int k) {
    uint32_t all = k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    if (!charcodes[c].ancestral) return all;
    uint32_t anc = ancestral_cell(c) & all;
    return anc ? anc : all;
}

// The counts of the included cells of a discrete character: single-state cells per state and
// their union, polymorphic cells (completed first for Sankoff characters) and their union.
struct cell_counts {
    int single[32] = {};
    uint32_t singles = 0, polys = 0;
    int ns = 0, np = 0;
};

static cell_counts count_cells(int c) {
    char_code_rec& cc = charcodes[c];
    cell_counts k;
    for (int t = nt - 1; t >= 0; --t) {
        if (!included(t)) continue;
        uint32_t cell = cell_at(t, c);
        if (not_observed(cell)) continue;
        if (bit_count(cell) == 1) {
            ++k.single[lowest_bit(cell)];
            k.singles |= cell;
            ++k.ns;
            continue;
        }
        if (cc.sankoff) {
            cell = complete_sankoff_polycell(t, c);
            if (not_observed(cell)) continue;
            cc.states_present |= cell;
            for (uint32_t rest = cell; rest; rest &= rest - 1)
                san_state_coex[lowest_bit(rest)] &= cell & ~(rest & -rest);
        }
        k.polys |= cell;
        ++k.np;
    }
    return k;
}

// Calls fn(cell) for every included polymorphic cell, taxa from the last to the first.
template <class F> static void for_each_poly_cell(int c, F fn) {
    for (int t = nt - 1; t >= 0; --t) {
        if (!included(t)) continue;
        uint32_t cell = cell_at(t, c);
        if (!not_observed(cell) && bit_count(cell) > 1) fn(cell);
    }
}

static int64_t distance_to_cell(int r, uint32_t cell) {
    if (cell & (1u << r)) return 0;
    int lo = lowest_bit(cell), hi = highest_bit(cell);
    return hi < r ? r - hi : lo - r;
}

static int32_t clamp_steps(int64_t v) {
    return v > NO_COST_FOUND ? NO_COST_FOUND : static_cast<int32_t>(v);
}

// The least cost, over the permitted roots, of changing the root into every included cell:
// for a cell the cheapest of its states, nothing when it holds the root.
static int32_t sankoff_bush_cost(int c, int k) {
    uint32_t roots = sankoff_roots(c, k);
    int64_t best = NO_COST_FOUND;
    for (int r = k - 1; r >= 0; --r) {
        if (!(roots & (1u << r))) continue;
        int64_t sum = 0;
        for (int t = nt - 1; t >= 0 && sum < best; --t) {
            if (!included(t)) continue;
            uint32_t cell = cell_at(t, c);
            if (not_observed(cell) || (cell & (1u << r))) continue;
            int64_t least = NO_COST_FOUND;
            for (uint32_t rest = cell; rest; rest &= rest - 1) {
                int s = lowest_bit(rest);
                if (s < maxstate && cost_of(c, r, s) < least) least = cost_of(c, r, s);
            }
            sum += least;
        }
        if (sum < best) best = sum;
    }
    return clamp_steps(best);
}

static void nonadditive_steps(int c, const cell_counts& k) {
    char_code_rec& cc = charcodes[c];
    int n = static_cast<int>(cc.num_states);
    int most = 0;
    for (int s = 0; s < n && s < 32; ++s)
        if (k.single[s] > most) most = k.single[s];
    if (!k.np) {
        cc.min_steps = bit_count(cc.states_present) - 1;
        cc.max_steps = k.ns - most;
        return;
    }
    // A polymorphic cell that shares no state with those reached so far costs one more.
    int32_t min = bit_count(k.singles) - 1;
    uint32_t reached = k.singles;
    for_each_poly_cell(c, [&](uint32_t cell) {
        if (cell & reached) return;
        ++min;
        reached |= cell;
    });
    cc.min_steps = min;
    int64_t best = NO_COST_FOUND;
    for (int s = 0; s < n && s < 32; ++s) {
        int64_t sum = k.ns - k.single[s];
        for_each_poly_cell(c, [&](uint32_t cell) { sum += !(cell & (1u << s)); });
        if (sum < best) best = sum;
    }
    cc.max_steps = clamp_steps(best);
}

// Additive characters: the states lie on a line, so the least span that meets every cell is
// the largest lowest state less the smallest highest state (nothing when they overlap).
static void additive_steps(int c, const cell_counts& k) {
    char_code_rec& cc = charcodes[c];
    int n = static_cast<int>(cc.num_states);
    int64_t best = NO_COST_FOUND;
    for (int r = 0; r < n && r < 32; ++r) {
        int64_t sum = 0;
        for (int s = 0; s < n && s < 32; ++s)
            sum += static_cast<int64_t>(k.single[s]) * std::abs(s - r);
        if (k.np) for_each_poly_cell(c, [&](uint32_t cell) { sum += distance_to_cell(r, cell); });
        if (sum < best) best = sum;
    }
    cc.max_steps = clamp_steps(best);
    if (!k.np) {
        cc.min_steps = n - 1 - lowest_bit(cc.states_present);
        return;
    }
    int lowest_high = 32, highest_low = -1;
    if (k.singles) {
        highest_low = highest_bit(k.singles);
        lowest_high = lowest_bit(k.singles);
    }
    for_each_poly_cell(c, [&](uint32_t cell) {
        highest_low = std::max(highest_low, lowest_bit(cell));
        lowest_high = std::min(lowest_high, highest_bit(cell));
    });
    cc.min_steps = std::max(0, highest_low - lowest_high);
}

// The least, over the sets of states holding those of the single cells and meeting every
// polymorphic cell, of the cheapest tree over the set (the states outside it left out). With
// more than 12 states found only in polymorphic cells, the minimum found so far stands.
static int sankoff_min_over_choices(int c, const cell_counts& k) {
    char_code_rec& cc = charcodes[c];
    const uint32_t present = cc.states_present;
    const uint32_t extra = present & ~k.singles;
    if (std::popcount(extra) > 12) return cc.min_steps;
    std::vector<uint32_t> cells;
    for (int t = 0; t < nt; ++t) {
        if (!included(t)) continue;
        const uint32_t cell = cell_at(t, c) & present;
        if (not_observed(cell_at(t, c)) || std::popcount(cell) < 2 || (cell & k.singles)) continue;
        if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
    }
    int best = cc.min_steps;
    // Every subset of the extra states, by the usual walk over the submasks.
    for (uint32_t add = extra;; add = (add - 1) & extra) {
        bool meets = true;
        for (uint32_t cell : cells)
            if (!(cell & add)) {
                meets = false;
                break;
            }
        const uint32_t chosen = k.singles | add;
        if (meets && chosen) {
            cc.states_present = chosen;
            best = std::min(best, sankoff_min_steps(chosen, 0, c));
            cc.states_present = present;
        }
        if (!add) break;
    }
    return best;
}

static void sankoff_steps(int c, const cell_counts& k) {
    char_code_rec& cc = charcodes[c];
    int n = static_cast<int>(cc.num_states);
    cc.max_steps = sankoff_bush_cost(c, n);
    if (cc.state_tree) {
        cc.min_steps = cstree_min_steps(c);
        return;
    }
    if (k.np && !sankoff_warned) {
        if (warning && !cc.user_min) {
            warning = 0;
            warn_user("Minimum steps for sankoff polymorphic characters are approximate\n");
            warning = 1;
        }
        sankoff_warned = 1;
    }
    cc.min_steps = sankoff_min_steps(k.singles, k.np ? k.polys : 0, c);
    // The bush is a tree: no minimum lies above it (the greedy tree over the states of
    // polymorphic cells can).
    if (cc.min_steps > cc.max_steps) cc.min_steps = cc.max_steps;
    // A greedy tree over the states of polymorphic cells can reach the bush where a cheaper
    // tree exists; the character would then be taken as constant and every tree scored at
    // that minimum. The states of the single cells with each choice of further states that
    // meets every polymorphic cell are tried as trees of their own: the cheapest is the
    // minimum.
    if (k.np && !cc.user_min && cc.min_steps >= cc.max_steps)
        cc.min_steps = std::min(cc.min_steps, sankoff_min_over_choices(c, k));
}

// Non-additive characters on the bush: the soft optimization gives the exact minimum (a
// smallest set of states meeting every polymorphic cell) and sets the maximum.
static void exact_nonadditive_steps(int c) {
    char_code_rec& cc = charcodes[c];
    just_set_minmax = 1;
    double steps = data_weights_calls.soft_optimize(c, 1);
    just_set_minmax = 0;
    cc.min_steps = static_cast<int32_t>(steps);
    int np = 0;
    for_each_poly_cell(c, [&](uint32_t) { ++np; });
    cc.polymorphic = np != 0;
}

static void minmax_discrete(int c) {
    char_code_rec& cc = charcodes[c];
    if (sector_shortcut(c)) {
        if (cc.min_steps) {
            bool fixed = xdovodu_stat && multik_is_on && xdovodu_isinset_user &&
                         xdovodu_isinset_user[c] < 0 && xdovodu_fixwt_user &&
                         !xdovodu_fixwt_user[c];
            if (!fixed) cc.max_steps = cc.min_steps + 1;
            cc.variable = 1;
            cc.polymorphic = 0;
        } else {
            cc.variable = 0;
            cc.max_steps = 0;
        }
        return;
    }
    if (bit_count(cc.states_present) == 1) {
        cc.variable = 0;
        cc.max_steps = cc.min_steps = 0;
        cc.polymorphic = 0;
        cc.num_states = static_cast<uint32_t>(lowest_bit(cc.states_present) + 1);
        return;
    }
    if (cc.sankoff)
        for (int s = 0; s < maxstate; ++s) san_state_coex[s] = MISSING;
    if (use_exact_mincalc && !cc.additive && !cc.sankoff) {
        exact_nonadditive_steps(c);
        cc.variable = cc.max_steps > cc.min_steps;
        return;
    }
    cell_counts k = count_cells(c);
    cc.polymorphic = k.np != 0;
    if (k.ns + k.np < 2) {
        cc.variable = 0;
        cc.max_steps = cc.min_steps = 0;
        return;
    }
    if (cc.sankoff && k.polys)
        for (int s = 0; s < maxstate; ++s)
            if (san_state_coex[s] == MISSING) san_state_coex[s] = 0;
    if (cc.sankoff)
        sankoff_steps(c, k);
    else if (cc.additive)
        additive_steps(c, k);
    else
        nonadditive_steps(c, k);
    cc.variable = cc.min_steps != cc.max_steps;
}

// The branches of the state tree (pairs of states with no state between them) that have the
// cell of some included taxon wholly on one side and that of another wholly on the other;
// missing cells lie on neither side.
int cstree_min_steps(int c) {
    const char_code_rec& cc = charcodes[c];
    int n = std::min<int>(static_cast<int>(cc.state_span), maxstate);
    auto d = [c](int x, int y) { return static_cast<int64_t>(cost_of(c, x, y)); };
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            bool between = false;
            for (int s = 0; s < n && !between; ++s)
                between = s != i && s != j && d(i, s) + d(s, j) == d(i, j);
            if (between) continue;
            uint32_t near_i = 0;
            for (int s = 0; s < n; ++s)
                if (d(s, i) < d(s, j)) near_i |= 1u << s;
            uint32_t all = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
            uint32_t near_j = all & ~near_i;
            bool side_i = false, side_j = false;
            for (int t = 0; t < nt && !(side_i && side_j); ++t) {
                if (!included(t)) continue;
                uint32_t cell = cell_at(t, c);
                if (not_observed(cell)) continue;
                side_i |= !(cell & ~near_i);
                side_j |= !(cell & ~near_j);
            }
            if (side_i && side_j) total += d(i, j);
        }
    return clamp_steps(total);
}

void minmax_steps_sankoff(int c) {
    if (charcodes[c].continuous)
        minmax_continuous(c);
    else
        minmax_discrete(c);
}

// Whether a recomputation now leaves values over all the taxa where the scoring holds them
// over the active ones.
static bool all_taxa_over_inactive() {
    if (check_only_active_taxa || ss_recurse_level || slave_running_a_sector) return false;
    for (int t = 0; t < nt; ++t)
        if (!taxact[t]) return true;
    return false;
}

// One character: the census, then the steps when it has states.
// Landmark configurations have no cells: their "states" are the points, and their steps are
// scored from the configurations themselves.
static void landmark_minmax(int c) {
    char_code_rec& cc = charcodes[c];
    cc.fit_flags[0] = cc.fit_flags[1] = 0;
    cc.variable = 1;
    cc.min_steps = 1;
    cc.max_steps = 2;
    if (goestoland && gnumrecs && goestoland[c] >= 0)
        cc.num_states = static_cast<uint32_t>(gnumrecs[goestoland[c]]);
    cc.stale = 0;
}

static void recompute(int c) {
    char_code_rec& cc = charcodes[c];
    if (all_taxa_over_inactive()) ++minmax_all_taxa_count;
    minmax_steps_range(c);
    if (cc.states_present || cc.continuous)
        minmax_steps_sankoff(c);
    else
        cc.max_steps = cc.min_steps = 0;
    cc.stale = 0;
}

void calc_minmax_steps() {
    if (ccodetag) return;
    int was_breakable = breakable;
    breakable = 0;
    actlandnc = num_continuous_chars = have_sankoff = 0;
    fix_triangle_inequality();
    char* mark = ram_low_mark();
    san_state_coex = ram_low_array<uint32_t>(static_cast<uint64_t>(maxstate));
    if (use_exact_mincalc) build_bush();
    for (int c = 0; c < nc; ++c) {
        if (!iamslave && !jaking) report_progress_nobreak(c, nc, "Checking min-max steps");
        char_code_rec& cc = charcodes[c];
        if (cc.sankoff) have_sankoff = 1;
        if (cc.continuous && cc.active) num_continuous_chars = c + 1;
        if (cc.type == 16) {
            if (cc.active) actlandnc = 1;
            landmark_minmax(c);
            continue;
        }
        if (cc.stale) recompute(c);
    }
    ram_release_low(mark);
    san_state_coex = nullptr;
    dapost = nullptr;
    ccodetag = 1;
    if (!iamslave && report_status && !jaking) clear_progress_line();
    breakable = was_breakable;
}

void calc_minmax_one(int c) {
    if (charcodes[c].type == 16) {
        landmark_minmax(c);
        return;
    }
    breakable = 0;
    char* mark = ram_low_mark();
    san_state_coex = ram_low_array<uint32_t>(static_cast<uint64_t>(maxstate));
    if (use_exact_mincalc) build_bush();
    recompute(c);
    ram_release_low(mark);
    san_state_coex = nullptr;
    dapost = nullptr;
}

}  // namespace zem
