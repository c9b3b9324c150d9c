// The test that leaves a Sankoff character out of a sector: an exact star test on the sector
// terminals' observed cost rows and, unless only the exact test is allowed (saferedsan), a
// heuristic tree over the character's states that must be cheaper than the best star. Scratch
// from the arena's low end, given back once per re-pack; no output.
#include "data/data.h"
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

// The state tree of one character: links are the costs from a parent state to a child state.
struct state_tree {
    const indcc_rec& r;
    uint32_t needed;
    int n, states;

    int32_t cost(int from, int to) const { return r.costs[from * r.cost_stride + to]; }
    int parent(int u) const { return state_parent[u]; }
    bool in_tree(int u) const { return state_in_tree[u] != 0; }

    // Sum of the links of every tree state but skip, its children hanging from its parent.
    int64_t cost_without(int skip) const {
        int64_t total = 0;
        for (int u = 0; u < states; ++u) {
            if (!in_tree(u) || u == skip || parent(u) < 0) continue;
            const int p = parent(u) == skip ? parent(skip) : parent(u);
            total += cost(p, u);
        }
        return total;
    }

    // Removing u leaves every terminal that has it at zero cost another zero-cost tree state.
    bool removable(int u) const {
        const uint32_t bit = 1u << u;
        for (int t = 0; t < n; ++t)
            if ((unistates[t] & bit) && !(unistates[t] & tree_states & ~bit)) return false;
        return true;
    }

    int64_t prune(int64_t total) {
        for (;;) {
            int best = -1;
            int64_t best_cost = 0;
            for (int u = 0; u < states; ++u) {
                if (!in_tree(u) || parent(u) < 0 || (needed >> u & 1u) || !removable(u)) continue;
                const int64_t c = cost_without(u);
                if (best < 0 || c < best_cost) {
                    best = u;
                    best_cost = c;
                }
            }
            if (best < 0 || best_cost > total) return total;
            for (int c = 0; c < states; ++c)
                if (in_tree(c) && parent(c) == best) state_parent[c] = parent(best);
            state_in_tree[best] = 0;
            state_parent[best] = -1;
            tree_states &= ~(1u << best);
            total = best_cost;
        }
    }

    bool inside(int w, int u) const {
        for (int v = w; v >= 0; v = parent(v))
            if (v == u) return true;
        return false;
    }

    int64_t improve(int64_t total) {
        for (bool changed = true; changed;) {
            changed = false;
            const int64_t pruned = prune(total);
            if (pruned < total) {
                total = pruned;
                changed = true;
            }
            for (int u = 0; u < states; ++u) {
                if (!in_tree(u) || parent(u) < 0) continue;
                int p = parent(u);
                const int g = parent(p);
                if (g >= 0 && cost(g, u) < cost(p, u)) {
                    total += cost(g, u) - cost(p, u);
                    state_parent[u] = p = g;
                    changed = true;
                }
                for (int c = 0; c < states; ++c) {
                    if (!in_tree(c) || parent(c) != u) continue;
                    const int64_t now = int64_t{cost(p, u)} + cost(u, c);
                    const int64_t swapped = int64_t{cost(p, c)} + cost(c, u);
                    if (swapped >= now) continue;
                    state_parent[c] = p;
                    state_parent[u] = c;
                    total += swapped - now;
                    changed = true;
                    break;
                }
                for (int w = 0; w < states; ++w) {
                    if (!in_tree(w) || w == u || w == parent(u) || inside(w, u)) continue;
                    if (cost(w, u) < cost(parent(u), u)) {
                        total += cost(w, u) - cost(parent(u), u);
                        state_parent[u] = w;
                        changed = true;
                    }
                }
            }
        }
        return total;
    }

    // The cheapest tree grown from root r, improved.
    int64_t grow_from(int r) {
        for (int u = 0; u < states; ++u) {
            state_parent[u] = -1;
            state_in_tree[u] = 0;
        }
        state_in_tree[r] = 1;
        tree_states = 1u << r;
        int64_t total = 0;
        for (int step = 1; step < states; ++step) {
            int64_t best = SANKOFF_IMPOSSIBLE;
            int bu = -1, bk = -1, how = 0;  // how: 0 insert above k, 1 below k's parent, 2 below k
            auto offer = [&](int64_t c, int u, int k, int h) {
                if (c < best) {
                    best = c;
                    bu = u;
                    bk = k;
                    how = h;
                }
            };
            for (int u = 0; u < states; ++u) {
                if (in_tree(u)) continue;
                const bool need = needed >> u & 1u;
                for (int k = 0; k < states; ++k) {
                    if (!in_tree(k)) continue;
                    const int p = parent(k);
                    if (p >= 0) {
                        offer(int64_t{cost(p, u)} + cost(u, k) - cost(p, k), u, k, 0);
                        if (need) offer(cost(p, u), u, k, 1);
                    }
                    if (need) offer(cost(k, u), u, k, 2);
                }
            }
            if (bu < 0) break;
            state_in_tree[bu] = 1;
            tree_states |= 1u << bu;
            if (how == 0) {
                state_parent[bu] = parent(bk);
                state_parent[bk] = bu;
            } else {
                state_parent[bu] = how == 1 ? parent(bk) : bk;
            }
            total += best;
        }
        return improve(total);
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
    state_tree tree{*record, needed, n, states};
    const bool restricted = record->asymmetric && record->ancestral;
    int64_t result = SANKOFF_IMPOSSIBLE;
    for (int r = 0; r < states; ++r) {
        if (restricted && !(root_states >> r & 1u)) continue;
        result = std::min(result, tree.grow_from(r));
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
