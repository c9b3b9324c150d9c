// The minimum steps of a Sankoff character: a tree over its states grown greedily from each
// root, improved by local moves and pruned of states nobody needs; the cheapest tree found.
// Called only by the minimum and maximum steps; prints nothing but the user-minimum warning.
#include "data/sankoff_min.h"
#include "data/state_trees.h"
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

// The search's view of a state tree of character c: its costs, and the states that may leave
// (not present, or found only in polymorphic cells that keep another state of the tree).
struct minimum_tree_ops {
    int c;
    uint32_t singles, polys;
    int64_t no_link = NONE;
    int64_t cost(int i, int j) const { return zem::cost(c, i, j); }
    bool removable(int s) const {
        if (!has(charcodes[c].states_present, s)) return true;
        if (has(polys, s) && !has(singles, s)) return poly_state_removable(c, s);
        return false;
    }
};

state_trees::state_tree_rec tree_of(int c, int32_t* parent, int32_t* placed) {
    return {parent, placed, &splaced, state_count(c)};
}

}  // namespace

int sankoff_tree_prune(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                       uint32_t polys) {
    minimum_tree_ops ops{c, singles, polys};
    state_trees::state_tree_rec t = tree_of(c, parent, placed);
    return static_cast<int>(state_trees::prune(ops, t, total));
}

int sankoff_tree_improve(int c, int total, int32_t* parent, int32_t* placed, uint32_t singles,
                         uint32_t polys) {
    minimum_tree_ops ops{c, singles, polys};
    state_trees::state_tree_rec t = tree_of(c, parent, placed);
    return static_cast<int>(state_trees::improve(ops, t, total));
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
    // The states above the highest present one that the character keeps (those of inactive
    // taxa) can join the tree as inner states.
    int n = std::min(std::max(highest_bit(present) + 1, static_cast<int>(cc.num_states)),
                     std::min(maxstate, 32));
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
    minimum_tree_ops ops{c, singles, polys};
    state_trees::state_tree_rec tree{parent, placed, &splaced, n};
    int64_t best = NONE;
    for (int r = 0; r < n; ++r) {
        if (!has(roots, r)) continue;
        const int64_t total = clamp(state_trees::grow_from(ops, tree, candidates, r));
        int64_t result = std::min(total, best);
        // A tree of two states or more costs at least the least change; one below it holds a
        // single state (its polymorphic cells all share it) and costs nothing.
        if (result <= least) {
            cc.states_present = present;
            return static_cast<int>(result);
        }
        best = result;
        if (!cc.asymmetric && has(cc.states_present, r) && !san_state_coex[r]) break;
    }
    cc.states_present = present;
    return static_cast<int>(best);
}

}  // namespace zem
