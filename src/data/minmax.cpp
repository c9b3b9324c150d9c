// The census of each character's states and the minimum and maximum steps of continuous
// characters; discrete characters go through minmax_steps_discrete. Only characters marked
// stale are recomputed, and only while ccodetag is 0.
#include "data/minmax.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/parallel.h"
#include "search/schsup/search_frame.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include "weights/weights.h"

namespace zem {

int use_exact_mincalc = 1;
int just_set_minmax = 0;
int have_sankoff = 0;
int actlandnc = 0;
int sankoff_warned = 0;
uint32_t* san_state_coex = nullptr;
int32_t* dapost = nullptr;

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
        cc.num_states = static_cast<uint32_t>(highest_bit(present) + 1);
        if (cc.sankoff) apply_user_maxstate(c);
        cc.two_state = bit_count(present) <= 2;
    } else {
        cc.num_states = 0;
        cc.two_state = 0;
    }
}

static bool sector_shortcut(int c) {
    bool in_user_set =
        dovodu && xdovodu_stat && xdovodu_isinset_user && xdovodu_isinset_user[c] >= 0;
    return !in_user_set && (ss_recurse_level || slave_running_a_sector);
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

void minmax_steps_sankoff(int c) {
    if (charcodes[c].continuous)
        minmax_continuous(c);
    else
        minmax_steps_discrete(c);
}

// One character: the census, then the steps when it has states.
static void recompute(int c) {
    char_code_rec& cc = charcodes[c];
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
            // Landmark configurations have no cells; their points are counted elsewhere.
            if (cc.active) actlandnc = 1;
            cc.fit_flags[0] = cc.fit_flags[1] = 0;
            cc.variable = 1;
            cc.min_steps = 1;
            cc.max_steps = 2;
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
