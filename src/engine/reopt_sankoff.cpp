// Incremental re-optimization of the Sankoff characters after a clip or a paste: cost vectors
// and state sets up the changed path, final and branch costs below it, the clusters' Sankoff
// summaries, and after a clip with asymmetric costs the costs of re-rooting the clipped
// subtree on each of its branches. No output, no allocation; called only by reopt.cpp.
#include "data/costs.h"
#include "engine/evaluators.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include "engine/reopt_walk.h"
#include "engine/scoring.h"
#include "engine/weighting_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace zem {

namespace {

constexpr int32_t IMPOSSIBLE = 32700;
constexpr int MAX_STATES = 32;

// Scratch vectors: a new cost vector, the saved final vector, the look-down costs of a node.
int32_t new_costs[MAX_STATES];
int32_t old_final[MAX_STATES];
int32_t look_down[MAX_STATES];

// One Sankoff character: its slot record, its row among the cost rows, and where its state
// set lies in a node's row (a whole word of the 32-bit block or half a word of the 16-bit one).
struct san_char {
    const indcc_rec* rec;
    int idx;   // row index among the Sankoff characters
    int n;     // states
    int word;  // word of the whole row (cluster unions)
    int field;
    bool half;
    node_sets_rec* table;

    uint32_t get(int node, int set) const {
        const uint32_t w = table[node].set[set][half ? field >> 1 : field];
        return half ? (w >> (16 * (field & 1))) & 0xffffu : w;
    }
    void put(int node, int set, uint32_t v) const {
        uint32_t& w = table[node].set[set][half ? field >> 1 : field];
        if (!half) {
            w = v;
            return;
        }
        const int shift = 16 * (field & 1);
        w = (w & ~(0xffffu << shift)) | ((v & 0xffffu) << shift);
    }
    // The set as it sits in its word of the row.
    uint32_t in_word(uint32_t v) const { return half ? v << (16 * (field & 1)) : v; }
    int32_t* row(int node, int r) const { return wkcostmat[node].row[r][idx]; }
    int32_t cost(int from, int to) const { return rec->costs[from * rec->cost_stride + to]; }
};

san_char sankoff32(int k) {
    const int slot = belowsan + ncsan16 + (ncsan16 & 1) + k;
    const indcc_rec& r = indcc[slot];
    return {&r, ncsan16 + k, r.states, san32shift + k, k, false, xpemsan32};
}

san_char sankoff16(int j) {
    const indcc_rec& r = indcc[belowsan + j];
    return {&r, j, r.states, san16shift + j / 2, j, true, spemsan16};
}

bool same_costs(const int32_t* a, const int32_t* b, int n) {
    return std::memcmp(a, b, sizeof(int32_t) * static_cast<size_t>(n)) == 0;
}

void copy_costs(int32_t* to, const int32_t* from, int n) {
    std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(n));
}

// The cost below a point in each state j that has d below it: min over t of c(j, t) + d[t],
// never above the impossible cost.
void look_down_costs(const san_char& c, const int32_t* d, int32_t* out) {
    for (int j = 0; j < c.n; ++j) {
        int32_t best = IMPOSSIBLE;
        for (int t = 0; t < c.n; ++t) best = std::min(best, c.cost(j, t) + d[t]);
        out[j] = best;
    }
}

// A node made of two sides (sets sl, sr; cost vectors dl, dr): the common states cost nothing,
// the others the sum of the cheapest change into each side; the vector is lowered to a minimum
// of 0 and the states at the minimum join the set. Returns the minimum taken off.
int32_t combine(const san_char& c, uint32_t sl, const int32_t* dl, uint32_t sr, const int32_t* dr,
                uint32_t& set, int32_t* out) {
    uint32_t x = sl & sr;
    if (c.n == 0) {
        set = x;
        return 0;
    }
    int32_t m = x ? 0 : IMPOSSIBLE;
    for (int s = c.n - 1; s >= 0; --s) {
        if ((x >> s) & 1u) {
            out[s] = 0;
            continue;
        }
        int32_t l = IMPOSSIBLE, r = IMPOSSIBLE;
        for (int t = 0; t < c.n; ++t) {
            const int32_t k = c.cost(s, t);
            l = std::min(l, k + dl[t]);
            r = std::min(r, k + dr[t]);
        }
        out[s] = l + r;
        m = std::min(m, out[s]);
    }
    for (int s = 0; s < c.n; ++s) {
        if (out[s] == m) x |= 1u << s;
        out[s] -= m;
    }
    set = x;
    return m;
}

// The root of a character with ancestral states takes only states of terminal 0.
void restrict_root(const san_char& c, uint32_t& set, int32_t* d) {
    const uint32_t out_states = c.get(0, 0);
    set &= out_states;
    int32_t least = INT32_MAX;
    for (int s = 0; s < c.n; ++s) {
        if ((out_states >> s) & 1u)
            least = std::min(least, d[s]);
        else
            d[s] = IMPOSSIBLE;
    }
    if (set || least == INT32_MAX) return;
    // Lowered only where allowed, as the down-pass does: the others stay impossible.
    for (int s = 0; s < c.n; ++s)
        if ((out_states >> s) & 1u) {
            d[s] -= least;
            if (d[s] == 0) set |= 1u << s;
        }
}

// Extra cost of each state at a point on the branch above a node with down-pass costs d,
// under ancestor costs anc (only the ancestor states in allowed): into y, the states that
// cost nothing into the result.
uint32_t branch_costs(const san_char& c, const int32_t* d, const int32_t* anc, uint32_t allowed,
                      int32_t* y) {
    look_down_costs(c, d, look_down);
    uint32_t set = 0;
    for (int j = 0; j < c.n; ++j) y[j] = IMPOSSIBLE;
    for (int u = 0; u < c.n; ++u) {
        if (!((allowed >> u) & 1u)) continue;
        int32_t w = IMPOSSIBLE;
        for (int j = 0; j < c.n; ++j) w = std::min(w, look_down[j] + c.cost(u, j));
        for (int j = 0; j < c.n; ++j) {
            const int32_t v = anc[u] + look_down[j] + c.cost(u, j) - w;
            if (v < y[j]) {
                y[j] = v;
                if (v == 0) set |= 1u << j;
            }
        }
    }
    return set;
}

// Extra cost of each state at an internal node with down-pass costs d under its ancestor's
// final costs anc: into x, the states that cost nothing into the result.
uint32_t final_costs(const san_char& c, const int32_t* d, const int32_t* anc, int32_t* x) {
    uint32_t set = 0;
    for (int j = 0; j < c.n; ++j) x[j] = IMPOSSIBLE;
    for (int u = 0; u < c.n; ++u) {
        int32_t w = IMPOSSIBLE;
        for (int j = 0; j < c.n; ++j) w = std::min(w, d[j] + c.cost(u, j));
        for (int j = 0; j < c.n; ++j) {
            const int32_t v = anc[u] + d[j] + c.cost(u, j) - w;
            if (v < x[j]) {
                x[j] = v;
                if (v == 0) set |= 1u << j;
            }
        }
    }
    return set;
}

// The node's cluster takes its branch set into the union and its branch costs into the
// lowest costs. The union's changed range follows, so that the restore after the clip puts
// the word back.
void cluster_sankoff(int node, const san_char& c, uint32_t set, const int32_t* y) {
    node_cluster_rec& r = clusmat[isinclu[node]];
    const uint32_t bits = c.in_word(set);
    if (bits & ~r.uni[c.word]) {
        r.uni[c.word] |= bits;
        r.uni_from = std::min(r.uni_from, c.word);
        r.uni_to = std::max(r.uni_to, c.word);
        r.changed = 1;
    }
    int32_t* low = r.san_low[c.idx];
    for (int j = 0; j < c.n; ++j)
        if (y[j] < low[j]) {
            low[j] = y[j];
            r.changed = 1;
        }
}

// Branch set and costs of a node equal to its own set and costs.
void branch_is_own(int node, const san_char& c) {
    c.put(node, 3, c.get(node, 0));
    copy_costs(c.row(node, 2), c.row(node, 0), c.n);
}

// The incremental passes of one Sankoff 32-bit character (A1 to A4).
void reopt_character(const san_char& c, int a, int b) {
    const int32_t* anc = engine_tree;
    const int root = ntax;
    const bool in_search = engine_in_search != 0;
    int v = a;
    bool at_root = a == root;
    // Path walk.
    while (v != root) {
        const int p = anc[v], l = lef[p], r = rig[p];
        uint32_t set;
        int32_t* d = c.row(p, 0);
        combine(c, c.get(l, 0), c.row(l, 0), c.get(r, 0), c.row(r, 0), set, new_costs);
        if (c.rec->ancestral && p == root) restrict_root(c, set, new_costs);
        if (set == c.get(p, 0) && same_costs(d, new_costs, c.n)) {
            at_root = p == root;
            break;
        }
        c.put(p, 0, set);
        copy_costs(d, new_costs, c.n);
        c.put(p, 1, 0);
        if (p == root) {
            at_root = true;
            break;
        }
        v = p;
    }
    // Seeding.
    int32_t* list = reoplist;
    int first;
    int n = reopt::seed_reoplist(v, at_root, a, b, first, [&] {
        c.put(root, 1, c.get(root, 0));
        copy_costs(c.row(root, 1), c.row(root, 0), c.n);
    });
    // The clipped subtree.
    if (b > 0) {
        if (b < ntax) {
            if (in_search) {
                branch_is_own(b, c);
                cluster_sankoff(b, c, c.get(b, 3), c.row(b, 2));
            }
            if (a == root) first = 2;
        } else {
            if (a == root) {
                if (in_search) {
                    if (have_asymmetric) {
                        // Only terminal 0 is left: its branch is seen through the root.
                        int32_t* droot = c.row(root, 0);
                        look_down_costs(c, c.row(0, 0), droot);
                        if (c.n == 0)
                            c.put(0, 3, 0);
                        else {
                            const uint32_t allowed = c.rec->ancestral ? c.get(0, 0) : ~0u;
                            c.put(0, 3, branch_costs(c, c.row(0, 0), droot, allowed, c.row(0, 2)));
                        }
                    } else
                        branch_is_own(0, c);
                    cluster_sankoff(0, c, c.get(0, 3), c.row(0, 2));
                }
                first = 2;
            }
            if (in_search) {
                branch_is_own(b, c);
                cluster_sankoff(b, c, c.get(b, 3), c.row(b, 2));
            }
            // With asymmetric costs the subtree is served by the re-rooting costs instead.
            if (!c.rec->asymmetric) {
                const uint32_t pb = c.get(b, 0);
                if (c.get(b, 1) != pb || (c.n > 0 && !same_costs(c.row(b, 1), c.row(b, 0), c.n))) {
                    c.put(b, 1, pb);
                    copy_costs(c.row(b, 1), c.row(b, 0), c.n);
                    list[n++] = lef[b];
                    list[n++] = rig[b];
                }
            }
        }
    }
    // List walk.
    for (int i = first; i < n; ++i) {
        const int x = list[i];
        const int32_t* af = c.row(anc[x], 1);
        const uint32_t br = c.n ? branch_costs(c, c.row(x, 0), af, ~0u, c.row(x, 2)) : 0;
        c.put(x, 3, br);
        if (in_search) cluster_sankoff(x, c, br, c.row(x, 2));
        if (x < ntax) continue;
        int32_t* fin = c.row(x, 1);
        const uint32_t old_set = c.get(x, 1);
        copy_costs(old_final, fin, c.n);
        const uint32_t set = c.n ? final_costs(c, c.row(x, 0), af, fin) : 0;
        c.put(x, 1, set);
        if (set != old_set || !same_costs(old_final, fin, c.n)) {
            list[n++] = lef[x];
            list[n++] = rig[x];
        }
    }
}

// ---- Re-rooting costs of the clipped subtree (asymmetric costs) ---------------------------

bool per_character_costs() { return (dovodu || track_asym_indcosts) && lookup_indcost; }

// Row indices of the asymmetric characters, 16-bit block first.
template <class F> void each_asymmetric(F fn) {
    for (int i = 0; i < numasym16; ++i) fn(sankoff16(asymlist16[i]));
    for (int i = 0; i < numasym32; ++i) fn(sankoff32(asymlist32[i]));
}

// Second branch set and costs of a node set to those of another (or its own).
void second_branch_from(int node, const san_char& c, uint32_t set, const int32_t* costs) {
    c.put(node, 4, set);
    copy_costs(c.row(node, 3), costs, c.n);
}

void rerooting_costs(int b) {
    if (b < ntax) {
        for (int k = 0; k < ncsan32; ++k) {
            const san_char c = sankoff32(k);
            second_branch_from(b, c, c.get(b, 0), c.row(b, 0));
            cluster_sankoff(b, c, c.get(b, 0), c.row(b, 0));
        }
        return;
    }
    const int32_t* anc = engine_tree;
    const bool per_char = per_character_costs();
    int32_t* list = cliclalist;
    int n = 0;
    list[n++] = lef[b];
    list[n++] = rig[b];
    for (int i = 0; i < n; ++i)
        if (list[i] >= ntax) {
            list[n++] = lef[list[i]];
            list[n++] = rig[list[i]];
        }
    // Parents before children: the side above each branch, seen from below.
    for (int i = 2; i < n; ++i) {
        const int y = list[i], sp = sis[y], q = anc[y];
        const bool q_below_b = anc[q] == b;
        lookup_cost[y] = lookdn_cost[sp] + (q_below_b ? lookdn_cost[sis[q]] : lookup_cost[q]);
        if (per_char)
            each_asymmetric([&](const san_char& c) {
                lookup_indcost[y][c.idx] =
                    lookdn_indcost[sp][c.idx] +
                    (q_below_b ? lookdn_indcost[sis[q]][c.idx] : lookup_indcost[q][c.idx]);
            });
        for (int k = 0; k < ncsan32; ++k) {
            const san_char c = sankoff32(k);
            if (!c.rec->asymmetric) {
                second_branch_from(y, c, c.get(y, 3), c.row(y, 2));
                continue;
            }
            const int side = q_below_b ? sis[q] : q;
            const uint32_t up_set = q_below_b ? c.get(side, 0) : c.get(side, 4);
            const int32_t* up = q_below_b ? c.row(side, 0) : c.row(side, 3);
            uint32_t set;
            const int32_t m = combine(c, up_set, up, c.get(sp, 0), c.row(sp, 0), set, new_costs);
            second_branch_from(y, c, set, new_costs);
            lookup_cost[y] += c.rec->weight * m;
            if (per_char) lookup_indcost[y][c.idx] += m;
        }
    }
    // Children before parents: both sides of each branch joined at a root on it.
    for (int i = n - 1; i >= 2; --i) {
        const int z = list[i];
        lookup_cost[z] += lookdn_cost[z];
        if (per_char)
            each_asymmetric(
                [&](const san_char& c) { lookup_indcost[z][c.idx] += lookdn_indcost[z][c.idx]; });
        each_asymmetric([&](const san_char& c) {
            uint32_t set;
            const int32_t m =
                combine(c, c.get(z, 0), c.row(z, 0), c.get(z, 4), c.row(z, 3), set, new_costs);
            second_branch_from(z, c, set, new_costs);
            lookup_cost[z] += c.rec->weight * m;
            if (per_char) lookup_indcost[z][c.idx] += m;
            cluster_sankoff(z, c, set, c.row(z, 3));
        });
    }
    // The present rooting, on the branch between b's children.
    const int kids[2] = {lef[b], rig[b]};
    for (int kid : kids) {
        lookup_cost[kid] = lookdn_cost[b];
        if (per_char)
            copy_costs(lookup_indcost[kid], lookdn_indcost[b], std::max(num_sankoff_chars, 1));
    }
    for (int k = 0; k < ncsan32; ++k) {
        const san_char c = sankoff32(k);
        const uint32_t pb = c.get(b, 0);
        const int32_t* db = c.row(b, 0);
        for (int node : {b, kids[0], kids[1]}) second_branch_from(node, c, pb, db);
        for (int kid : kids) cluster_sankoff(kid, c, pb, db);
    }
    std::fill(cluster_root_change_cost, cluster_root_change_cost + maxclustnum, 1e10);
    if (dovodu) return;
    for (int i = 0; i < n; ++i) {
        const int y = list[i];
        const double d = static_cast<double>(lookup_cost[y] - lookdn_cost[b]);
        root_change_cost[y] = d;
        double& low = cluster_root_change_cost[isinclu[y]];
        if (d < low) low = d;
    }
}

}  // namespace

void reopt_path_sankoff(int start, int clipped) {
    reopt_undo_drop();
    for (int k = 0; k < ncsan32; ++k) reopt_character(sankoff32(k), start, clipped);
    if (clipped > 0 && have_asymmetric && !replaying_saved_moves) rerooting_costs(clipped);
}

}  // namespace zem
