// The test that leaves a Sankoff character out of a sector: an exact star test on the sector
// terminals' observed cost rows and, unless only the exact test is allowed (saferedsan), a
// heuristic tree over the character's states that must be cheaper than the best star. Scratch
// from the arena's low end, given back once per re-pack; no output.
#include "data/data.h"
#include "data/state_trees.h"
#include "engine/packed.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace zem {

int saferedsan = 0;

namespace {

constexpr int32_t SANKOFF_IMPOSSIBLE = 32700;
constexpr uint32_t NOT_A_COST = 268435455;  // least costs above this are weighting-set codes

// Per sector terminal its zero-cost states and a copy of its cost row; per state of the state
// tree its parent (-1: none) and whether it is in the tree; the tree's states.
char* reduction_mark = nullptr;
int reduction_terminals = 0;
uint32_t* unistates = nullptr;
int32_t** unicoco = nullptr;
int32_t* state_parent = nullptr;
int32_t* state_in_tree = nullptr;
uint32_t tree_states = 0;

void reduction_scratch(int n) {
    if (reduction_mark && n <= reduction_terminals) return;
    if (!reduction_mark) reduction_mark = ram_low_mark();
    reduction_terminals = n;
    const uint64_t nodes = 2 * static_cast<uint64_t>(n) - 1;
    unistates = ram_low_array<uint32_t>(nodes);
    unicoco = ram_rows_of<int32_t>(n, maxstate > 0 ? maxstate : 1);
    state_parent = ram_low_array<int32_t>(static_cast<uint64_t>(maxstate) + 2);
    state_in_tree = ram_low_array<int32_t>(static_cast<uint64_t>(maxstate) + 2);
}

// The sector's view of a state tree of one character: the costs of its record, and the states
// that may leave (not needed, and every terminal that has the state at no cost keeps another
// state of the tree at no cost).
struct sector_tree_ops {
    const indcc_rec& r;
    uint32_t needed;
    int n;
    int64_t no_link = SANKOFF_IMPOSSIBLE;
    int64_t cost(int from, int to) const { return r.costs[from * r.cost_stride + to]; }
    bool removable(int u) const {
        const uint32_t bit = 1u << u;
        if (needed & bit) return false;
        for (int t = 0; t < n; ++t)
            if ((unistates[t] & bit) && !(unistates[t] & tree_states & ~bit)) return false;
        return true;
    }
};

}  // namespace

void sankoff_reduction_release() {
    if (!reduction_mark) return;
    ram_release_low(reduction_mark);
    reduction_mark = nullptr;
    reduction_terminals = 0;
}

uint32_t sankoff_reduce_states(uint32_t needed, const indcc_rec* record, uint32_t root_states,
                               int n) {
    const int states = record->states;
    reduction_scratch(n);
    sector_tree_ops ops{*record, needed, n};
    state_trees::state_tree_rec tree{state_parent, state_in_tree, &tree_states, states};
    const bool restricted = record->asymmetric && record->ancestral;
    int64_t result = SANKOFF_IMPOSSIBLE;
    for (int r = 0; r < states; ++r) {
        if (restricted && !(root_states >> r & 1u)) continue;
        result = std::min(result, state_trees::grow_from(ops, tree, needed, r));
        if (!record->asymmetric && (needed >> r & 1u)) break;
    }
    return static_cast<uint32_t>(result);
}

int sankoff_state_reduction(int index, int n, const indcc_rec* record) {
    reduction_scratch(n);
    const int states = record->states;
    const indcc_rec& r = *record;
    auto cost = [&](int from, int to) { return r.costs[from * r.cost_stride + to]; };
    for (int t = 0; t < n; ++t) {
        const int32_t* row = wkcostmat[sectonod[t]].row[0][index];
        std::memcpy(unicoco[t], row, sizeof(int32_t) * static_cast<size_t>(states));
        uint32_t z = 0;
        for (int k = 0; k < states; ++k)
            if (row[k] == 0) z |= 1u << k;
        unistates[t] = z;
    }
    // The best star: one centre state, every terminal joined to it at its own cheapest.
    uint32_t star = UINT32_MAX;
    const bool restricted = r.asymmetric && r.ancestral;
    for (int j = 0; j < states; ++j) {
        if (restricted && !(unistates[0] >> j & 1u)) continue;
        uint32_t sum = 0;
        for (int t = 0; t < n; ++t) {
            if (unistates[t] >> j & 1u) continue;
            int32_t best = INT32_MAX;
            for (int k = 0; k < states; ++k) best = std::min(best, cost(j, k) + unicoco[t][k]);
            sum += static_cast<uint32_t>(best);
        }
        star = std::min(star, sum);
    }
    const uint32_t least = static_cast<uint32_t>(r.set_code);
    if (least <= NOT_A_COST && least >= star) return 0;
    if (saferedsan) return 1;
    // States some terminal must have (it has a single zero-cost state that no other state
    // reaches more cheaply).
    uint32_t needed = 0;
    for (int t = 0; t < n; ++t) {
        uint32_t& z = unistates[t];
        if (std::popcount(z) > 1) continue;
        for (int i = states - 1; i >= 0 && z != MISSING; --i) {
            if (unicoco[t][i] == 0) continue;
            for (int j = 0; j < states; ++j)
                if (!(z >> j & 1u) && unicoco[t][i] < cost(j, i)) {
                    z = MISSING;
                    break;
                }
        }
        if (z != MISSING) needed |= z;
    }
    const uint32_t tree = sankoff_reduce_states(needed, record, unistates[0], n);
    if (tree < star) return 1;
    wiped_some_sankoff = 1;
    return 0;
}

}  // namespace zem
