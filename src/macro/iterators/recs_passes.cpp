// The passes of the reconstruction iterator on the level's copy of a tree: down and final
// passes of discrete characters (any cost rows) and of continuous ones (intervals of
// thousandths), the enumeration that visits only most parsimonious reconstructions, and the
// random resolutions. No output; nothing allocated (the level's blocks are in the macro heap).
#include "data/data.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// Finds which states or values each node can take at least cost, then walks through the
// combinations. reconstruction_passes puts the node order in gamblist and runs two passes: from
// the tips to the root for the down-pass sets and the total cost, then back from the root for the
// final sets. The enumerators recurse along gamblist, one node a call, and hand each full choice
// to deliver_reconstruction; the random resolutions instead close the final sets one node at a
// time and rerun the passes. Results sit in the current level's curse_recs blocks, while the links
// lef and sis are shared and must match the tree.
constexpr int64_t no_interval_cost = 1000000000;

inline uint32_t all_states(int k) { return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1; }

// Distance from v to the nearest point of the interval, 0 inside it: for 200-500, 150 gives 50 and
// 650 gives 150.
inline int64_t interval_gap(int v, uint32_t iv) {
    int lo = cont_lo(iv), hi = cont_hi(iv);
    return v < lo ? lo - v : v > hi ? v - hi : 0;
}

// The internal nodes lead the node order (the root first, each after its ancestor).
int internal_nodes_in_order() {
    int n = 0;
    while (n < gnumambs && gamblist[n] >= nt) ++n;
    return n;
}

// ---- discrete ----

void discrete_downpass_node(int v, int k, bool forcing, int64_t* total) {
    // Children must be done first, as their cost rows and sets are read here. Each row is kept
    // relative to its cheapest state, so the part taken off is added to the total; over the
    // internal nodes these parts sum to the cost of the tree.
    const int level = curse_recs_level;
    uint32_t* states = curse_recs_states[level];
    uint32_t* down = curse_recs_sbufdn[level];
    const uint32_t restriction = forcing ? curse_recs_refst[level][v] & all_states(k) : 0;
    int32_t* cv = curse_recs_cost_matrix[level][v];
    int32_t** costs = curse_recs_costs[level];
    uint32_t common = all_states(k);
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) common &= down[ch];
    int32_t least = INT32_MAX;
    for (int s = 0; s < k; ++s) {
        int32_t cost;
        if (restriction && !((restriction >> s) & 1u)) {
            cost = FORBIDDEN_STATE_COST;
        } else if ((common >> s) & 1u) {
            // Each child can have this state at its own least cost, so the search over child
            // states is skipped.
            cost = 0;
        } else {
            int64_t sum = 0;
            for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
                const int32_t* cc = curse_recs_cost_matrix[level][ch];
                int64_t best = INT64_MAX;
                for (int t = 0; t < k && best > 0; ++t)
                    best = std::min<int64_t>(best, static_cast<int64_t>(costs[s][t]) + cc[t]);
                sum += best;
            }
            // Summed in 64 bits and capped, so that large costs of absent or forbidden states from
            // many children cannot overflow the row.
            cost = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX / 2));
        }
        cv[s] = cost;
        least = std::min(least, cost);
    }
    uint32_t set = 0;
    for (int s = 0; s < k; ++s) {
        // With unordered costs, k = 3 and terminals {0} and {1}, the costs 1, 1, 2 become 0, 0, 1;
        // the set is {0, 1} and the total grows by 1.
        cv[s] -= least;
        if (cv[s] == 0) set |= 1u << s;
    }
    states[v] = down[v] = set;
    if (total) *total += least;
}

void discrete_finalpass_node(int v, const int32_t* tree, int k, bool forcing) {
    const int level = curse_recs_level;
    uint32_t* states = curse_recs_states[level];
    const uint32_t a_set = states[tree[v]];
    const uint32_t node_set = curse_recs_sbufdn[level][v];
    uint32_t allowed = all_states(k);
    if (forcing) {
        uint32_t r = curse_recs_refst[level][v] & all_states(k);
        if (r) allowed = r;
    }
    // When the node can have each of its ancestor's states at least cost, the branch needs no
    // change and the ancestor's set is copied.
    if ((node_set & a_set) == a_set && (!forcing || (allowed & a_set))) {
        curse_recs_iszerolength[level][v] = 1;
        states[v] = a_set;
        return;
    }
    curse_recs_iszerolength[level][v] = 0;
    const int32_t* cv = curse_recs_cost_matrix[level][v];
    int32_t** costs = curse_recs_costs[level];
    uint32_t result = 0;
    // The cheapest states here are collected for each ancestor state, and the node gets their
    // union. States outside the down-pass set can come in: with unordered costs, ancestor {0} and
    // row 1, 0, 0, all three sums are 1 and the set is {0, 1, 2}.
    for (uint32_t as = a_set; as; as &= as - 1) {
        int a = std::countr_zero(as);
        int64_t best = INT64_MAX;
        uint32_t argmin = 0;
        for (int t = 0; t < k; ++t) {
            if (!((allowed >> t) & 1u)) continue;
            int64_t c = static_cast<int64_t>(costs[a][t]) + cv[t];
            if (c < best) {
                best = c;
                argmin = 1u << t;
            } else if (c == best) {
                argmin |= 1u << t;
            }
        }
        result |= argmin;
    }
    states[v] = result;
}

// ---- continuous ----

void continuous_downpass_node(int v, bool forcing, int64_t* total) {
    const int level = curse_recs_level;
    uint32_t* states = curse_recs_states[level];
    uint32_t* down = curse_recs_sbufdn[level];
    const uint32_t forced = forcing ? curse_recs_refst[level][v] : CONT_UNFORCED;
    int64_t cost = 0;
    uint32_t result;
    int children = 0;
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) ++children;
    // A forced node is a single point and pays the distance to each child's interval.
    if (forced != CONT_UNFORCED) {
        int f = static_cast<int>(forced);
        for (int ch = lef[v]; ch >= 0; ch = sis[ch]) cost += interval_gap(f, down[ch]);
        result = cont_interval(f, f);
    } else if (children == 2) {
        uint32_t x = down[lef[v]], y = down[sis[lef[v]]];
        int a1 = cont_lo(x), a2 = cont_hi(x), b1 = cont_lo(y), b2 = cont_hi(y);
        // Disjoint children give the gap between them: 100-200 and 500-600 give 200-500 at cost
        // 300. Overlapping ones give the shared part at no cost.
        if (b2 < a1) {
            result = cont_interval(b2, a1);
            cost = a1 - b2;
        } else if (a2 < b1) {
            result = cont_interval(a2, b1);
            cost = b1 - a2;
        } else {
            result = cont_interval(std::max(a1, b1), std::min(a2, b2));
        }
    } else {
        // The summed distance is convex with corners only at the children's bounds, so trying
        // those finds the least cost, and tied bounds mark the ends of the range. Points 100, 300
        // and 700 cost 800, 600 and 1000, giving 300 at cost 600.
        int64_t best = no_interval_cost;
        int lo = 0, hi = 0;
        auto try_value = [&](int value) {
            int64_t sum = 0;
            for (int ch = lef[v]; ch >= 0 && sum <= best; ch = sis[ch])
                sum += interval_gap(value, down[ch]);
            if (sum < best) {
                best = sum;
                lo = hi = value;
            } else if (sum == best) {
                lo = std::min(lo, value);
                hi = std::max(hi, value);
            }
        };
        for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
            try_value(cont_lo(down[ch]));
            try_value(cont_hi(down[ch]));
        }
        cost = best == no_interval_cost ? 0 : best;
        result = cont_interval(lo, hi);
    }
    states[v] = down[v] = result;
    if (total) *total += cost;
}

// The ancestor's final interval must be settled before. nlo and nhi are the node's own down-pass
// bounds; l and h are the outermost bounds of its children.
void continuous_finalpass_node(int v, const int32_t* tree) {
    const int level = curse_recs_level;
    uint32_t* states = curse_recs_states[level];
    const uint32_t* down = curse_recs_sbufdn[level];
    const int nlo = cont_lo(down[v]), nhi = cont_hi(down[v]);
    const int alo = cont_lo(states[tree[v]]), ahi = cont_hi(states[tree[v]]);
    int children = 0;
    int l = 65535, h = 0;
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
        ++children;
        l = std::min(l, cont_lo(down[ch]));
        h = std::max(h, cont_hi(down[ch]));
    }
    curse_recs_iszerolength[level][v] = 0;
    if (children == 2) {
        if (nlo <= alo && ahi <= nhi) {
            curse_recs_iszerolength[level][v] = 1;
            states[v] = states[tree[v]];
        } else if (alo <= h && l <= ahi) {
            // Children 100-200 and 500-600 give down-pass bounds 200-500 and a span of 100-600; an
            // ancestor at 550-700 then yields 500-600.
            states[v] =
                cont_interval(std::min(nhi, std::max(alo, l)), std::max(nlo, std::min(ahi, h)));
        } else if (alo > h) {
            // The ancestor lies above all the children. Between nhi and h, moving away from the
            // lower child is offset by coming nearer to the ancestor, so the whole stretch costs
            // the same.
            states[v] = cont_interval(nhi, h);
        } else {
            states[v] = cont_interval(l, nlo);
        }
        return;
    }
    // A polytomy: the node values of least cost for each candidate value of the ancestor.
    int candidates[2 * 64 + 2];
    int* list = candidates;
    int n = 0;
    std::vector<int> spill;
    // Two bounds for each child and two for the ancestor; the fixed array serves up to 64
    // children, and more go to the vector.
    const int most = 2 * children + 2;
    if (most > static_cast<int>(sizeof candidates / sizeof candidates[0])) {
        spill.resize(static_cast<size_t>(most));
        list = spill.data();
    }
    auto add = [&](int x) {
        for (int i = 0; i < n; ++i)
            if (list[i] == x) return;
        list[n++] = x;
    };
    add(alo);
    add(ahi);
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
        add(cont_lo(down[ch]));
        add(cont_hi(down[ch]));
    }
    // Set when the node's own interval lies wholly under or over the ancestor's; values beyond the
    // ancestor's are then skipped.
    const bool below = nhi<alo, above = nlo> ahi;
    int smallest = 65535, largest = 0;
    for (int i = 0; i < n; ++i) {
        const int x = list[i];
        if (x < alo || x > ahi) continue;
        int64_t best = INT64_MAX;
        int best_lo = 0, best_hi = 0;
        for (int j = 0; j < n; ++j) {
            const int y = list[j];
            if ((below && y > x) || (above && y < x)) continue;
            // Children at 100, 300 and 700 give the node 300. With the ancestor at 600, y = 300
            // and y = 600 both cost 900 and y = 100 costs 1300, so the final interval is 300-600.
            int64_t cost = std::abs(x - y);
            for (int ch = lef[v]; ch >= 0; ch = sis[ch]) cost += interval_gap(y, down[ch]);
            if (cost < best) {
                best = cost;
                best_lo = best_hi = y;
            } else if (cost == best) {
                best_lo = std::min(best_lo, y);
                best_hi = std::max(best_hi, y);
            }
        }
        if (best == INT64_MAX) continue;
        smallest = std::min(smallest, best_lo);
        largest = std::max(largest, best_hi);
    }
    if (below)
        states[v] = cont_interval(nhi, std::max(nhi, largest));
    else if (above)
        states[v] = cont_interval(std::min(nlo, smallest), nlo);
    else
        states[v] = cont_interval(std::min(std::max(nlo, alo), smallest),
                                  std::max(std::min(nhi, ahi), largest));
}

// Both passes over the internal nodes in `order` (the root first); the working form of the
// tree must be built.
int64_t run_passes(const int32_t* tree, const int32_t* order, int internal, int continuous, int k,
                   bool with_total) {
    const int level = curse_recs_level;
    const bool forcing = curse_recs_force_states[level] != 0;
    int64_t total = 0;
    // Backward through a root-first order, so children come before their ancestors. The second
    // loop runs forward because it needs the ancestor's final set, and skips the root, whose final
    // set is its down-pass set.
    for (int i = internal - 1; i >= 0; --i) {
        if (continuous)
            continuous_downpass_node(order[i], forcing, with_total ? &total : nullptr);
        else
            discrete_downpass_node(order[i], k, forcing, with_total ? &total : nullptr);
    }
    curse_recs_iszerolength[level][nt] = 0;
    for (int i = 1; i < internal; ++i) {
        int v = order[i];
        if (continuous) {
            // A forced value is already a single point from the down pass and must not be moved
            // towards the ancestor.
            if (forcing && curse_recs_refst[level][v] != CONT_UNFORCED) continue;
            continuous_finalpass_node(v, tree);
        } else {
            discrete_finalpass_node(v, tree, k, forcing);
        }
    }
    return total;
}

}  // namespace

// Appends the tree's terminals to gamblist after the internal nodes, so each node follows its
// ancestor; the enumerators rely on that to read the ancestor's choice. Returns the total cost, in
// thousandths for a continuous character, capped to int.
int reconstruction_passes(const int32_t* tree, int continuous, int nstates) {
    const int level = curse_recs_level;
    int internal = postorder_nodes(gamblist, tree);
    int n = internal;
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0) gamblist[n++] = t;
    gnumambs = n;
    curse_recs_iszerolength[level][nt] = 0;
    int64_t total = run_passes(tree, gamblist, internal, continuous, nstates, true);
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

// Both passes again under the current restrictions. The links are rebuilt first because lef and
// sis are shared and a body run in between may have left another tree in them. The order comes
// from the copy made by save_for_resolutions, which must have run.
void recompute_forced_sets(const int32_t* tree, int continuous, int nstates) {
    anc_to_lefsis(tree);
    const int level = curse_recs_level;
    run_passes(tree, curse_recs_randop_xlist[level], internal_nodes_in_order(), continuous, nstates,
               false);
}

// ---- enumeration ----

namespace {

// Goes on to the next node, or delivers once all have a choice. gatamb drops back on return, so
// the caller can try its next candidate; the recursion is as deep as the order is long.
void next_reconstruction_node(const int32_t* tree) {
    if (++gatamb == gnumambs)
        deliver_reconstruction(tree[nt]);
    else if (giscontin)
        enumerate_continuous_reconstructions(tree);
    else
        enumerate_discrete_reconstructions(tree);
    --gatamb;
}

}  // namespace

void enumerate_discrete_reconstructions(const int32_t* tree) {
    if (gkeep_reconstructing == 0) return;
    const int level = curse_recs_level;
    uint32_t* chosen = curse_recs_sbuf[level];
    const int node = gamblist[gatamb];
    uint32_t candidates;
    int a = -1;
    if (node == nt) {
        candidates = curse_recs_states[level][node];
    } else {
        a = static_cast<int>(chosen[tree[node]]);
        const bool missing = node < nt && cell_at(node, gcharnum) == MISSING;
        // Keeping the ancestor's state costs nothing on the branch and is among the node's
        // cheapest, so no other state is tried. A missing terminal simply follows its ancestor.
        if (missing || ((curse_recs_sbufdn[level][node] >> a) & 1u))
            candidates = 1u << a;
        else
            candidates = curse_recs_states[level][node];
    }
    for (; candidates && gkeep_reconstructing == 1; candidates &= candidates - 1) {
        const int s = std::countr_zero(candidates);
        const int add = a >= 0 && s != a ? gcosts[a][s] : 0;
        gatscore += add;
        // The final set joins the best states for several ancestor states, so one may be too dear
        // with this ancestor: with a limit of 2 and 1 spent, a further cost of 2 is dropped here.
        if (gatscore <= gscorlim) {
            chosen[node] = static_cast<uint32_t>(s);
            next_reconstruction_node(tree);
        }
        gatscore -= add;
    }
}

void enumerate_continuous_reconstructions(const int32_t* tree) {
    if (gkeep_reconstructing == 0) return;
    const int level = curse_recs_level;
    uint32_t* chosen = curse_recs_sbuf[level];
    const int node = gamblist[gatamb];
    const uint32_t iv = curse_recs_states[level][node];
    const int lo = cont_lo(iv), hi = cont_hi(iv);
    const bool has_a = node != nt;
    const int a = has_a ? static_cast<int>(chosen[tree[node]]) : 0;
    auto take = [&](int value, int cost) {
        gatscore += cost;
        if (gatscore <= gscorlim) {
            chosen[node] = static_cast<uint32_t>(value);
            next_reconstruction_node(tree);
        }
        gatscore -= cost;
    };
    if (lo == hi) {
        take(lo, has_a ? std::abs(lo - a) : 0);
        return;
    }
    if (has_a) {
        // For an internal node the down-pass interval decides, since the final one can hold values
        // that are not the cheapest for its children.
        const bool contains = node >= nt ? interval_gap(a, curse_recs_sbufdn[level][node]) == 0
                                         : interval_gap(a, iv) == 0;
        if (curse_recs_iszerolength[level][node] || contains) {
            take(a, 0);
            return;
        }
    }
    const long long step = gincrease > 0 ? gincrease : 100000;
    for (long long value = lo; gkeep_reconstructing == 1; value += step) {
        // The high bound is visited whatever the step: 200-500 by 200 gives 200, 400 and 500, and
        // the default step gives just 200 and 500.
        if (value > hi) value = hi;
        const int v = static_cast<int>(value);
        take(v, has_a ? std::abs(v - a) : 0);
        if (v == hi) break;
    }
}

// ---- random resolutions ----

namespace {

// Keeps what a resolution changes (restrictions, final and down-pass sets) and the order of
// the internal nodes, and gives it back afterwards.
void save_for_resolutions(int nodes, uint32_t unrestricted) {
    const int level = curse_recs_level;
    uint32_t* restriction = curse_recs_refst[level];
    if (!curse_recs_force_states[level])
        for (int v = 0; v < nodes; ++v) restriction[v] = unrestricted;
    std::memcpy(curse_recs_randop_backforce[level], restriction, sizeof(uint32_t) * nodes);
    std::memcpy(curse_recs_randop_base[level], curse_recs_states[level], sizeof(uint32_t) * nodes);
    std::memcpy(curse_recs_randop_basedn[level], curse_recs_sbufdn[level],
                sizeof(uint32_t) * nodes);
    std::memcpy(curse_recs_randop_xlist[level], gamblist,
                sizeof(int32_t) * static_cast<size_t>(internal_nodes_in_order()));
}

// Each resolution starts from the sets of the first passes, not from those narrowed by the one
// before.
void restore_for_resolution(int nodes) {
    const int level = curse_recs_level;
    std::memcpy(curse_recs_refst[level], curse_recs_randop_backforce[level],
                sizeof(uint32_t) * nodes);
    std::memcpy(curse_recs_states[level], curse_recs_randop_base[level], sizeof(uint32_t) * nodes);
    std::memcpy(curse_recs_sbufdn[level], curse_recs_randop_basedn[level],
                sizeof(uint32_t) * nodes);
}

// The internal nodes, from the highest number down to the root, whose set is still open.
int open_internal_nodes(const int32_t* tree, bool continuous) {
    const int level = curse_recs_level;
    int32_t* list = curse_recs_randop_list[level];
    const uint32_t* states = curse_recs_states[level];
    int n = 0;
    for (int v = tree[nt] - 1; v >= nt; --v) {
        if (v != nt && tree[v] == 0) continue;
        bool open =
            continuous ? cont_lo(states[v]) != cont_hi(states[v]) : std::popcount(states[v]) > 1;
        if (open) list[n++] = v;
    }
    return n;
}

// The restriction that closes an open node at random: one of its states, or a value of its
// interval (a bound with the default step, else a step from the low bound).
uint32_t random_restriction(uint32_t set, bool continuous) {
    if (!continuous) {
        // The set must not be empty. Dropping the pick lowest bits leaves the wanted one lowest:
        // from binary 10110 with pick 1, bit 1 goes and bit 2 is returned.
        int pick = std::rand() % std::popcount(set);
        while (pick-- > 0) set &= set - 1;
        return 1u << std::countr_zero(set);
    }
    const int lo = cont_lo(set), hi = cont_hi(set);
    if (gincrease == 100000) return static_cast<uint32_t>(std::rand() % 2 ? lo : hi);
    const long long step = gincrease > 0 ? gincrease : 1;
    // 200-500 by 200 gives two choices, 200 and 400; the high bound can come up only when the step
    // divides the width.
    const long long at = lo + static_cast<long long>(std::rand() % ((hi - lo) / step + 1)) * step;
    return static_cast<uint32_t>(std::min<long long>(at, hi));
}

// A discrete terminal's state once its ancestor's is known: the ancestor's for a missing
// cell; else the cheapest of its cell's states, ties broken at random.
uint32_t settled_terminal_state(int t, int a, uint32_t cell) {
    if (cell_at(t, gcharnum) == MISSING) return static_cast<uint32_t>(a);
    // The first loop counts the ties and the second walks to the drawn one. With additive costs,
    // ancestor 1 and cell {0, 2}, both cost 1 and either may come. The cell must hold a state, or
    // the draw would divide by zero; reconstruct_level fills empty ones.
    int best = INT32_MAX, ties = 0;
    for (uint32_t c = cell; c; c &= c - 1) {
        int s = std::countr_zero(c);
        if (gcosts[a][s] < best) {
            best = gcosts[a][s];
            ties = 1;
        } else if (gcosts[a][s] == best) {
            ++ties;
        }
    }
    int pick = std::rand() % ties;
    for (uint32_t c = cell; c; c &= c - 1) {
        int s = std::countr_zero(c);
        if (gcosts[a][s] == best && pick-- == 0) return static_cast<uint32_t>(s);
    }
    return static_cast<uint32_t>(a);
}

// Every node's choice once the internal sets are closed: the lowest state (or bound) of its
// set; a terminal with several takes what is cheapest from its ancestor (the ancestor's value
// when it lies within a continuous range, else the nearer bound).
void settle_resolution(const int32_t* tree, int nodes, bool continuous) {
    const int level = curse_recs_level;
    const uint32_t* states = curse_recs_states[level];
    uint32_t* chosen = curse_recs_sbuf[level];
    // Internal sets have one member by now, so the lowest is the only one. This loop must finish
    // before the terminals look up their ancestors' choices.
    for (int v = 0; v < nodes; ++v)
        chosen[v] = continuous  ? static_cast<uint32_t>(cont_lo(states[v]))
                    : states[v] ? static_cast<uint32_t>(std::countr_zero(states[v]))
                                : 0;
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        const int a = static_cast<int>(chosen[tree[t]]);
        if (continuous) {
            const int lo = cont_lo(states[t]), hi = cont_hi(states[t]);
            if (lo != hi) chosen[t] = static_cast<uint32_t>(a < lo ? lo : a > hi ? hi : a);
        } else if (std::popcount(states[t]) > 1 || cell_at(t, gcharnum) == MISSING) {
            chosen[t] = settled_terminal_state(t, a, states[t]);
        }
    }
}

// gdo_randop reconstructions, each made by closing open internal nodes one at a time at
// random under the restrictions, the sets recomputed after each.
void random_resolutions(const int32_t* tree, bool continuous, int nstates) {
    const int level = curse_recs_level;
    const int nodes = tree[nt];
    const uint8_t forcing_was = curse_recs_force_states[level];
    save_for_resolutions(nodes, continuous ? CONT_UNFORCED : 0xFFFFFFFFu);
    // The draws are independent, so the same reconstruction can be delivered more than once.
    for (int r = 0; r < gdo_randop && gkeep_reconstructing == 1; ++r) {
        // The passes read restrictions only under this flag, so it is raised even if the call
        // forced nothing.
        curse_recs_force_states[level] = 1;
        restore_for_resolution(nodes);
        for (;;) {
            int n = open_internal_nodes(tree, continuous);
            if (n == 0) break;
            int v = curse_recs_randop_list[level][std::rand() % n];
            // A node restricted to one state or value stays closed in later passes, so the loop
            // takes at most as many turns as there are internal nodes. Rerunning the passes
            // carries the choice to the rest of the tree before the next node is drawn.
            curse_recs_refst[level][v] =
                random_restriction(curse_recs_states[level][v], continuous);
            recompute_forced_sets(tree, continuous ? 1 : 0, nstates);
        }
        settle_resolution(tree, nodes, continuous);
        // No cost is summed along the way here, so the step count for the report is set from the
        // limit.
        gatscore = gscorlim;
        deliver_reconstruction(nodes);
    }
    curse_recs_force_states[level] = forcing_was;
    std::memcpy(curse_recs_refst[level], curse_recs_randop_backforce[level],
                sizeof(uint32_t) * nodes);
}

}  // namespace

void random_resolutions_discrete(const int32_t* tree, int nstates) {
    random_resolutions(tree, false, nstates);
}

// A state count of 0 will do, as the continuous passes do not read it.
void random_resolutions_continuous(const int32_t* tree) { random_resolutions(tree, true, 0); }

}  // namespace zem
