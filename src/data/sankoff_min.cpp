// The minimum steps of a Sankoff character: a tree over its states grown greedily from each
// root, improved by local moves and pruned of states nobody needs; the cheapest tree found.
// Called only by the minimum and maximum steps; prints nothing but the user-minimum warning.
#include "data/sankoff_min.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include <algorithm>
#include <cstdint>

namespace zem {

uint32_t splaced = 0;

namespace {

constexpr int64_t NONE = NO_COST_FOUND;

int64_t cost(int c, int i, int j) { return cost_of(c, i, j); }

bool has(uint32_t set, int s) { return (set >> s) & 1u; }

int64_t clamp(int64_t v) { return std::min<int64_t>(v, NONE); }

// The number of states the tree spans: one more than the highest state present.
int state_count(int c) { return highest_bit(charcodes[c].states_present) + 1; }

// Whether a state found only in polymorphic cells can leave the tree: some state always found
// with it stays, or every taxon showing it shows another state of the tree as well.
bool poly_state_removable(int c, int s) {
    if (san_state_coex[s] & splaced) return true;
    uint32_t others = splaced & ~(1u << s);
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = cell_at(t, c);
        if (has(cell, s) && !(cell & others)) return false;
    }
    return true;
}

// The cost of the tree when s leaves it and its children hang from its parent.
int64_t cost_without(int c, int s, const int32_t* parent, const int32_t* placed, int n) {
    int64_t sum = 0;
    for (int v = 0; v < n; ++v) {
        if (v == s || !placed[v] || parent[v] < 0) continue;
        int p = parent[v] == s ? parent[s] : parent[v];
        sum += cost(c, p, v);
    }
    return sum;
}

// Whether following parents up from k meets i.
bool lies_below(int k, int i, const int32_t* parent) {
    for (int v = k, guard = 0; v >= 0 && guard <= 34; v = parent[v], ++guard)
        if (v == i) return true;
    return false;
}

// The cheapest way of attaching one more state to the tree; applies it and returns its cost,
// or NONE when no state can be attached.
int64_t attach_cheapest(int c, int n, uint32_t candidates, int root, int32_t* parent,
                        int32_t* placed) {
    enum { INSERT, SIBLING, CHILD } kind = CHILD;
    int64_t best = NONE;
    int bu = -1, bv = -1;
    auto consider = [&](int64_t value, decltype(kind) how, int u, int v) {
        if (value < best) {
            best = value;
            kind = how;
            bu = u;
            bv = v;
        }
    };
    for (int u = 0; u < n; ++u) {
        if (placed[u]) continue;
        for (int v = 0; v < n; ++v) {
            if (!placed[v]) continue;
            int p = parent[v];
            if (!has(candidates, u)) {
                if (v != root && p >= 0)
                    consider(cost(c, p, u) + cost(c, u, v) - cost(c, p, v), INSERT, u, v);
            } else if (v == root) {
                consider(cost(c, v, u), CHILD, u, v);
            } else {
                consider(cost(c, p, u) + cost(c, u, v) - cost(c, p, v), INSERT, u, v);
                consider(cost(c, p, u), SIBLING, u, v);
                consider(cost(c, v, u), CHILD, u, v);
            }
        }
    }
    if (best >= NONE) return NONE;
    if (kind == INSERT) {
        parent[bu] = parent[bv];
        parent[bv] = bu;
    } else if (kind == SIBLING) {
        parent[bu] = parent[bv];
    } else {
        parent[bu] = bv;
    }
    placed[bu] = 1;
    splaced |= 1u << bu;
    return best;
}

}  // namespace

int sankoff_tree_prune(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                       uint32_t polys) {
    const char_code_rec& cc = charcodes[c];
    int n = state_count(c);
    for (;;) {
        int64_t cheapest = NONE;
        int gone = -1;
        for (int s = 0; s < n; ++s) {
            if (!placed[s] || parent[s] < 0) continue;
            bool removable;
            if (!has(cc.states_present, s))
                removable = true;
            else if (has(polys, s) && !has(singles, s))
                removable = poly_state_removable(c, s);
            else
                removable = false;
            if (!removable) continue;
            int64_t without = cost_without(c, s, parent, placed, n);
            if (without < cheapest) {
                cheapest = without;
                gone = s;
            }
        }
        if (gone < 0 || total < cheapest) return total;
        for (int v = 0; v < n; ++v)
            if (placed[v] && parent[v] == gone) parent[v] = parent[gone];
        splaced &= ~(1u << gone);
        placed[gone] = 0;
        parent[gone] = -1;
        total = static_cast<int>(cheapest);
    }
}

int sankoff_tree_improve(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                         uint32_t polys) {
    int n = state_count(c);
    bool changed;
    do {
        int pruned = sankoff_tree_prune(c, total, parent, placed, singles, polys);
        changed = pruned < total;
        total = std::min(total, pruned);
        for (int i = 0; i < n; ++i) {
            if (!placed[i] || parent[i] < 0) continue;
            int p = parent[i];
            // Hang i from its grandparent when that is cheaper.
            int g = parent[p];
            if (g >= 0 && cost(c, g, i) < cost(c, p, i)) {
                parent[i] = g;
                total += static_cast<int>(cost(c, g, i) - cost(c, p, i));
                p = g;
                changed = true;
            }
            // Swap i with a child of it when the edge is cheaper the other way round.
            for (int j = 0; j < n; ++j) {
                if (parent[j] != i || j == i) continue;
                int64_t now = cost(c, p, i) + cost(c, i, j);
                int64_t swapped = cost(c, p, j) + cost(c, j, i);
                if (swapped < now) {
                    parent[i] = j;
                    parent[j] = p;
                    total += static_cast<int>(swapped - now);
                    p = j;
                    changed = true;
                }
            }
            // Hang i from the last cheaper state that is not below it.
            int better = -1;
            for (int k = 0; k < n; ++k) {
                if (!placed[k] || k == i || k == p || lies_below(k, i, parent)) continue;
                if (cost(c, k, i) < cost(c, p, i)) better = k;
            }
            if (better >= 0) {
                total -= static_cast<int>(cost(c, p, i) - cost(c, better, i));
                parent[i] = better;
                changed = true;
            }
        }
    } while (changed);
    return total;
}

int sankoff_min_steps(uint32_t singles, uint32_t polys, int c) {
    char_code_rec& cc = charcodes[c];
    if (cc.user_min) {
        int u = static_cast<int>(cc.user_min);
        if (cc.max_steps <= u) {
            warn_printf("Maximum possible steps for char. %i is %i; a user minimum of %i (or "
                        "more) makes it \"uninformative\"",
                        c, cc.max_steps, u);
            return cc.max_steps;
        }
        return u;
    }
    uint32_t present = cc.states_present;
    int n = highest_bit(present) + 1;
    uint32_t candidates = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    int m = static_cast<int>(cc.cont_max);
    if (user_maxstate && m + 1 > n && m < 32) {
        for (int s = n; s <= m; ++s) cc.states_present |= 1u << s;
        n = m + 1;
        candidates = present;
    }
    // No tree can cost less than the cheapest change between two candidate states.
    int64_t least = NONE;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j && has(candidates, i) && has(candidates, j))
                least = std::min(least, cost(c, i, j));
    uint32_t roots = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (cc.asymmetric && cc.ancestral) {
        uint32_t anc = celldim == 1 ? ancstates1[c] : celldim == 2 ? ancstates[c] : ancstates4[c];
        roots &= anc;
    }
    int32_t parent[34], placed[34];
    int64_t best = NONE;
    for (int r = 0; r < n; ++r) {
        if (!has(roots, r)) continue;
        std::fill(parent, parent + 34, -1);
        std::fill(placed, placed + 34, 0);
        placed[r] = 1;
        splaced = 1u << r;
        int64_t total = 0;
        for (int held = 1; held < n; ++held) {
            int64_t step = attach_cheapest(c, n, candidates, r, parent, placed);
            if (step >= NONE) break;
            total = clamp(total + step);
        }
        total = sankoff_tree_improve(c, static_cast<int>(total), parent, placed, singles, polys);
        int64_t result = std::min(total, best);
        if (result <= least) {
            cc.states_present = present;
            return static_cast<int>(least);
        }
        best = result;
        if (!cc.asymmetric && has(cc.states_present, r) && !san_state_coex[r]) break;
    }
    cc.states_present = present;
    return static_cast<int>(best);
}

}  // namespace zem
