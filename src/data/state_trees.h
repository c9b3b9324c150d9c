// Trees over the states of a Sankoff character, as both the search for a character's minimum
// steps and the sector test of the engine grow them: a state joined at a time where it costs
// least, local moves that make the tree cheaper, and the removal of states no one needs. The
// caller gives the costs and says which states may leave (Ops); header only, no state.
#pragma once
#include <algorithm>
#include <cstdint>

namespace zem::state_trees {

// A tree over states 0 .. n-1: parent[s] (-1 for the root and for states not in it), in[s]
// non-zero for the states in it, and the same as a mask.
struct state_tree_rec {
    int32_t* parent;
    int32_t* in;
    uint32_t* mask;
    int n;
};

// Ops: int64_t cost(int from, int to) (the change from a parent state to a child state),
// bool removable(int s), and int64_t no_link (a candidate at or above it joins nothing).

inline bool below(const state_tree_rec& t, int k, int i) {
    for (int v = k, guard = 0; v >= 0 && guard <= 34; v = t.parent[v], ++guard)
        if (v == i) return true;
    return false;
}

// The cheapest way of joining one more state: needed states may go between a state and its
// parent, beside a state (below its parent) or below it; the others only between (the root
// offers only below itself). An earlier candidate wins ties. Applies it and returns its cost,
// or ops.no_link when none is below that.
template <class Ops>
int64_t attach_cheapest(Ops& ops, state_tree_rec& t, uint32_t needed, int root) {
    enum { INSERT, SIBLING, CHILD } kind = CHILD;
    int64_t best = ops.no_link;
    int bu = -1, bv = -1;
    auto consider = [&](int64_t value, decltype(kind) how, int u, int v) {
        if (value < best) {
            best = value;
            kind = how;
            bu = u;
            bv = v;
        }
    };
    for (int u = 0; u < t.n; ++u) {
        if (t.in[u]) continue;
        const bool need = (needed >> u) & 1u;
        for (int v = 0; v < t.n; ++v) {
            if (!t.in[v]) continue;
            const int p = t.parent[v];
            if (!need) {
                if (v != root && p >= 0)
                    consider(ops.cost(p, u) + ops.cost(u, v) - ops.cost(p, v), INSERT, u, v);
            } else if (v == root) {
                consider(ops.cost(v, u), CHILD, u, v);
            } else {
                consider(ops.cost(p, u) + ops.cost(u, v) - ops.cost(p, v), INSERT, u, v);
                consider(ops.cost(p, u), SIBLING, u, v);
                consider(ops.cost(v, u), CHILD, u, v);
            }
        }
    }
    if (best >= ops.no_link) return ops.no_link;
    if (kind == INSERT) {
        t.parent[bu] = t.parent[bv];
        t.parent[bv] = bu;
    } else if (kind == SIBLING) {
        t.parent[bu] = t.parent[bv];
    } else {
        t.parent[bu] = bv;
    }
    t.in[bu] = 1;
    *t.mask |= 1u << bu;
    return best;
}

// The tree's cost when s leaves it and its children hang from its parent.
template <class Ops> int64_t cost_without(Ops& ops, const state_tree_rec& t, int s) {
    int64_t sum = 0;
    for (int v = 0; v < t.n; ++v) {
        if (v == s || !t.in[v] || t.parent[v] < 0) continue;
        const int p = t.parent[v] == s ? t.parent[s] : t.parent[v];
        sum += ops.cost(p, v);
    }
    return sum;
}

// Removes, while that costs no more, the removable state whose removal leaves the cheapest
// tree (the first on ties); returns the new cost.
template <class Ops> int64_t prune(Ops& ops, state_tree_rec& t, int64_t total) {
    for (;;) {
        int64_t cheapest = INT64_MAX;
        int gone = -1;
        for (int s = 0; s < t.n; ++s) {
            if (!t.in[s] || t.parent[s] < 0 || !ops.removable(s)) continue;
            const int64_t without = cost_without(ops, t, s);
            if (without < cheapest) {
                cheapest = without;
                gone = s;
            }
        }
        if (gone < 0 || total < cheapest) return total;
        for (int v = 0; v < t.n; ++v)
            if (t.in[v] && t.parent[v] == gone) t.parent[v] = t.parent[gone];
        *t.mask &= ~(1u << gone);
        t.in[gone] = 0;
        t.parent[gone] = -1;
        total = cheapest;
    }
}

// Prunes and moves single states until a whole pass changes nothing: a state goes below its
// grandparent when that is cheaper, changes places with a child when the links are cheaper the
// other way round, and goes below the last cheaper state that is not below it. Returns the
// new cost.
template <class Ops> int64_t improve(Ops& ops, state_tree_rec& t, int64_t total) {
    bool changed;
    do {
        const int64_t pruned = prune(ops, t, total);
        changed = pruned < total;
        total = std::min(total, pruned);
        for (int i = 0; i < t.n; ++i) {
            if (!t.in[i] || t.parent[i] < 0) continue;
            int p = t.parent[i];
            const int g = t.parent[p];
            if (g >= 0 && ops.cost(g, i) < ops.cost(p, i)) {
                t.parent[i] = g;
                total += ops.cost(g, i) - ops.cost(p, i);
                p = g;
                changed = true;
            }
            for (int j = 0; j < t.n; ++j) {
                if (t.parent[j] != i || j == i) continue;
                const int64_t now = ops.cost(p, i) + ops.cost(i, j);
                const int64_t swapped = ops.cost(p, j) + ops.cost(j, i);
                if (swapped < now) {
                    t.parent[i] = j;
                    t.parent[j] = p;
                    total += swapped - now;
                    p = j;
                    changed = true;
                }
            }
            int better = -1;
            for (int k = 0; k < t.n; ++k) {
                if (!t.in[k] || k == i || k == p || below(t, k, i)) continue;
                if (ops.cost(k, i) < ops.cost(p, i)) better = k;
            }
            if (better >= 0) {
                total -= ops.cost(p, i) - ops.cost(better, i);
                t.parent[i] = better;
                changed = true;
            }
        }
    } while (changed);
    return total;
}

// A tree grown from root r (joining states while one joins below ops.no_link), then improved;
// its cost.
template <class Ops> int64_t grow_from(Ops& ops, state_tree_rec& t, uint32_t needed, int r) {
    std::fill(t.parent, t.parent + t.n, -1);
    std::fill(t.in, t.in + t.n, 0);
    t.in[r] = 1;
    *t.mask = 1u << r;
    int64_t total = 0;
    for (int held = 1; held < t.n; ++held) {
        const int64_t step = attach_cheapest(ops, t, needed, r);
        if (step >= ops.no_link) break;
        total += step;
    }
    return improve(ops, t, total);
}

}  // namespace zem::state_trees
