// soft_optimize: the soft optimization of one character. Non-additive characters are done here
// (Fitch at binary nodes, and at polytomies the charge of the best resolution, a smallest set of
// states meeting every polymorphic child; in min-max mode on a bush also the character's
// maximum steps); additive and continuous ones in soft_polytomies.cpp. No output.
#include "weights/soft_minmax.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "trees/treebuf.h"
#include "weights/soft_polytomies.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cstdint>

namespace zem {

namespace {

bool missing_set(uint32_t set) { return (set & INAPPSET) == INAPPSET; }

uint32_t node_set(int node, int c) { return cell_at(node, c); }

// The smallest number of states that meets every one of the sets, and the union of all
// smallest such choices. Sets are tried by size, so the first size that works is the least.
struct hitting_result {
    int size;
    uint32_t states;
};

hitting_result smallest_hitting_sets(const int32_t* sets, int count) {
    uint32_t all = 0;
    for (int i = 0; i < count; ++i) all |= static_cast<uint32_t>(sets[i]);
    int bits[32];
    int m = 0;
    for (uint32_t rest = all; rest; rest &= rest - 1) bits[m++] = lowest_bit(rest);
    // The sets renumbered onto the m states they use (in the arena when there are many).
    uint64_t local[64];
    char* mark = count > 64 ? ram_low_mark() : nullptr;
    uint64_t* renumbered = mark ? ram_low_array<uint64_t>(static_cast<uint64_t>(count)) : local;
    for (int i = 0; i < count; ++i) {
        uint64_t r = 0;
        for (int b = 0; b < m; ++b)
            if (static_cast<uint32_t>(sets[i]) & (1u << bits[b])) r |= 1ull << b;
        renumbered[i] = r;
    }
    hitting_result best{0, 0};
    for (int k = 1; k <= m && !best.size; ++k) {
        uint64_t limit = 1ull << m;
        for (uint64_t sub = (1ull << k) - 1; sub < limit;) {
            bool hits = true;
            for (int i = 0; i < count && hits; ++i) hits = (renumbered[i] & sub) != 0;
            if (hits) {
                best.size = k;
                for (int b = 0; b < m; ++b)
                    if (sub & (1ull << b)) best.states |= 1u << bits[b];
            }
            // The next subset with the same number of states.
            uint64_t low = sub & (~sub + 1);
            uint64_t ripple = sub + low;
            sub = (((ripple ^ sub) >> 2) / low) | ripple;
        }
    }
    if (mark) ram_release_low(mark);
    return best;
}

// A polytomy (or, in min-max mode, any node): returns the steps and writes the node's set.
int polytomy_steps(int node, int c, uint32_t* set_out) {
    int children = 0, missing = 0, distinct = 0;
    uint32_t singles = 0;
    // Min-max mode: the cells that hold each state, counted in the same pass.
    int64_t holding[32] = {};
    for (int ch = lef[node]; ch >= 0; ch = sis[ch]) {
        ++children;
        uint32_t set = node_set(ch, c);
        if (missing_set(set)) {
            ++missing;
            continue;
        }
        if (just_set_minmax)
            for (uint32_t rest = set; rest; rest &= rest - 1) ++holding[std::countr_zero(rest)];
        if (std::has_single_bit(set)) {
            singles |= set;
            continue;
        }
        bool seen = false;
        for (int i = 0; i < distinct && !seen; ++i) seen = static_cast<uint32_t>(dapost[i]) == set;
        if (!seen) dapost[distinct++] = static_cast<int32_t>(set);
    }
    if (just_set_minmax) {
        // The bush's worst root: the state found in the most cells.
        int top = static_cast<int>(charcodes[c].num_states);
        int64_t best = 10000000;
        for (int s = 0; s <= top && s < 32; ++s)
            best = std::min(best, children - missing - holding[s]);
        charcodes[c].max_steps = static_cast<int32_t>(best);
    }
    if (missing == children) {
        *set_out = MISSING;
        return 0;
    }
    // Sets that share a state with the singles take it at no cost.
    int left = 0;
    for (int i = 0; i < distinct; ++i)
        if (!(static_cast<uint32_t>(dapost[i]) & singles)) dapost[left++] = dapost[i];
    if (!left) {
        *set_out = singles;
        return bit_count(singles) - 1;
    }
    hitting_result h = smallest_hitting_sets(dapost, left);
    *set_out = singles | h.states;
    return bit_count(singles) - 1 + h.size;
}

}  // namespace

double soft_optimize(int c, int ninternal) {
    char_code_rec& cc = charcodes[c];
    if (cc.continuous) {
        cc.real_steps = static_cast<double>(soft_continuous_steps(c, ninternal)) / 1000.0;
        return cc.real_steps;
    }
    if (cc.additive) {
        int64_t steps =
            dovodu ? soft_additive_thresholds(c, ninternal) : soft_additive_steps(c, ninternal);
        return static_cast<double>(steps);
    }
    char* mark = nullptr;
    if (!dapost) {
        mark = ram_low_mark();
        dapost = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    }
    int64_t steps = 0;
    for (int i = ninternal - 1; i >= 0; --i) {
        int node = nodlist[i];
        uint32_t set;
        int a = lef[node], b = a >= 0 ? sis[a] : -1;
        if (!just_set_minmax && a >= 0 && b >= 0 && sis[b] < 0) {
            uint32_t x = node_set(a, c), y = node_set(b, c);
            set = x & y;
            if (!set) {
                set = x | y;
                ++steps;
            }
        } else {
            steps += polytomy_steps(node, c, &set);
        }
        if (!just_set_minmax) set_cell_at(node, c, set);
    }
    if (mark) {
        ram_release_low(mark);
        dapost = nullptr;
    }
    return static_cast<double>(steps);
}

}  // namespace zem
