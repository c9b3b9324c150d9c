// The per-character down-passes and up-passes of full optimization on the unpacked matrix, one
// member per cell width (one template over the cell type). No output and no allocation: the
// node rows and the Sankoff cost vectors come from prepare_optimization.
#include "data/data.h"
#include "engine/char_passes_internal.h"
#include "engine/complex_state.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "engine/weight_fields_state.h"
#include "engine/weighting_state.h"
#include "interp/errors.h"
#include "engine/landmark_pass_state.h"
#include "trees/treebuf.h"
#include <bit>

namespace zem {

namespace {

template <class Cell> Cell** view();
template <> uint8_t** view<uint8_t>() { return matrix1; }
template <> uint16_t** view<uint16_t>() { return matrix; }
template <> uint32_t** view<uint32_t>() { return matrix4; }

int lowest_state(uint32_t set) { return std::countr_zero(set); }
int highest_state(uint32_t set) { return 31 - std::countl_zero(set); }

// The states a pass looks at: those below the character's state count, never more than a cell
// holds.
template <class Cell> int states_of(const char_code_rec& cc) {
    int ns = static_cast<int>(cc.num_states);
    int width = static_cast<int>(8 * sizeof(Cell));
    if (ns > width) ns = width;
    if (ns > maxstate) ns = maxstate;
    return ns < 0 ? 0 : ns;
}

// The closed range of states lo..hi as a set.
uint32_t state_range(int lo, int hi) {
    uint32_t upto = hi >= 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1;
    return upto & ~((1u << lo) - 1);
}

// Distance from state s to the nearest state of a set (the down-pass of additive characters).
uint32_t nearest_distance(uint32_t set, int s) {
    if ((set >> s) & 1u) return 0;
    uint32_t d = impossible_cost;
    uint32_t below = set & ((1u << s) - 1);
    if (below) d = static_cast<uint32_t>(s - highest_state(below));
    uint32_t above = s >= 31 ? 0 : set >> (s + 1);
    if (above) {
        uint32_t up = static_cast<uint32_t>(std::countr_zero(above) + 1);
        if (up < d) d = up;
    }
    return d;
}

// Distance from state t to the range of a set (the up-pass of additive characters).
uint32_t range_distance(uint32_t set, int t) {
    if (!set) return impossible_cost;
    int lo = lowest_state(set), hi = highest_state(set);
    if (lo > t) return static_cast<uint32_t>(lo - t);
    if (hi < t) return static_cast<uint32_t>(t - hi);
    return 0;
}

// ---- Down-pass rules ---------------------------------------------------------------------
// Each visits the internal nodes children first (nodlist read from its end), writes the
// preliminary set of every node into its cell and returns the steps.

// Non-additive: a state of least absence among the children; at two and three children the
// plain intersection / majority / union rule.
template <class Cell> uint32_t nonadditive_down(Cell** m, int c, int nodes, int ns) {
    uint32_t steps = 0;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t ca = m[a][c];
        uint32_t x = ca;
        if (b >= 0) {
            uint32_t cb = m[b][c];
            int d = sis[b];
            if (d < 0) {
                x = ca & cb;
                if (!x) {
                    x = ca | cb;
                    ++steps;
                }
            } else if (sis[d] < 0) {
                uint32_t cd = m[d][c];
                x = ca & cb & cd;
                if (!x) {
                    ++steps;
                    x = (ca & (cb | cd)) | (cb & cd);
                    if (!x) {
                        ++steps;
                        x = ca | cb | cd;
                    }
                }
            } else {
                for (int ch = a; ch >= 0; ch = sis[ch]) x &= m[ch][c];
                if (!x) {
                    uint32_t best = impossible_cost;
                    for (int s = ns - 1; s >= 0; --s) {
                        uint32_t lacking = 0;
                        for (int ch = a; ch >= 0; ch = sis[ch]) lacking += !((m[ch][c] >> s) & 1u);
                        if (lacking < best) {
                            best = lacking;
                            x = 1u << s;
                        } else if (lacking == best) {
                            x |= 1u << s;
                        }
                    }
                    steps += best;
                }
            }
        }
        m[node][c] = static_cast<Cell>(x);
    }
    return steps;
}

// Two states present, A the lower (bit a) and B the other (bit b): at four or more children
// the state fewer children lack wins, both on a tie.
template <class Cell>
uint32_t two_state_down(Cell** m, int c, int nodes, uint32_t abit, uint32_t bbit) {
    uint32_t steps = 0;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t ca = m[a][c];
        uint32_t x = ca;
        if (b >= 0) {
            uint32_t cb = m[b][c];
            int d = sis[b];
            if (d < 0) {
                x = ca & cb;
                if (!x) {
                    x = ca | cb;
                    ++steps;
                }
            } else if (sis[d] < 0) {
                uint32_t cd = m[d][c];
                x = ca & cb & cd;
                if (!x) {
                    ++steps;
                    x = (ca & (cb | cd)) | (cb & cd);
                    if (!x) x = ca | cb | cd;
                }
            } else {
                uint32_t lack_a = 0, lack_b = 0;
                for (int ch = a; ch >= 0; ch = sis[ch]) {
                    lack_a += !(m[ch][c] & abit);
                    lack_b += !(m[ch][c] & bbit);
                }
                if (!bbit || lack_a <= lack_b) {
                    steps += lack_a;
                    x = lack_a == lack_b ? abit | bbit : abit;
                } else {
                    steps += lack_b;
                    x = bbit;
                }
            }
        }
        m[node][c] = static_cast<Cell>(x);
    }
    return steps;
}

// Additive: at two children the closed range between disjoint sets; otherwise the states of
// least summed distance to the children's sets.
template <class Cell> uint32_t additive_down(Cell** m, int c, int nodes, int ns) {
    uint32_t steps = 0;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t x = m[a][c];
        if (b >= 0) {
            for (int ch = b; ch >= 0 && x; ch = sis[ch]) x &= m[ch][c];
            if (!x && sis[b] < 0) {
                uint32_t ca = m[a][c], cb = m[b][c];
                if (highest_state(ca) < lowest_state(cb)) {
                    x = state_range(highest_state(ca), lowest_state(cb));
                    steps += static_cast<uint32_t>(lowest_state(cb) - highest_state(ca));
                } else if (highest_state(cb) < lowest_state(ca)) {
                    x = state_range(highest_state(cb), lowest_state(ca));
                    steps += static_cast<uint32_t>(lowest_state(ca) - highest_state(cb));
                }
            }
            if (!x) {
                uint32_t best = impossible_cost;
                for (int s = ns - 1; s >= 0; --s) {
                    uint32_t sum = 0;
                    for (int ch = a; ch >= 0 && sum <= best; ch = sis[ch])
                        sum += nearest_distance(m[ch][c], s);
                    if (sum < best) {
                        best = sum;
                        x = 1u << s;
                    } else if (sum == best) {
                        x |= 1u << s;
                    }
                }
                steps += best;
            }
        }
        m[node][c] = static_cast<Cell>(x);
    }
    return steps;
}

// The least cost of reaching, from state s (cost row crow), one child's cost vector; the scan
// stops at a 0.
inline uint32_t least_join(const int32_t* crow, const uint32_t* child, int ns) {
    uint32_t best = impossible_cost;
    for (int t = 0; t < ns && best; ++t) {
        uint32_t v = static_cast<uint32_t>(crow[t]) + child[t];
        if (v < best) best = v;
    }
    return best;
}

// Sets a node's cell to the states of cost 0 after taking the least cost out of its vector;
// returns that least cost.
template <class Cell> uint32_t normalize(Cell* cell, uint32_t* row, int ns) {
    // The true least cost, not one capped at the impossible cost: a cap could leave no state of
    // cost 0 and an empty set.
    uint32_t least = ns ? 0xFFFFFFFFu : impossible_cost;
    for (int s = 0; s < ns; ++s)
        if (row[s] < least) least = row[s];
    uint32_t set = 0;
    for (int s = 0; s < ns; ++s) {
        row[s] -= least;
        if (!row[s]) set |= 1u << s;
    }
    *cell = static_cast<Cell>(set);
    return least;
}

template <class Cell> uint32_t ancestral_cell(int c) {
    if constexpr (sizeof(Cell) == 1) return ancstates1[c];
    if constexpr (sizeof(Cell) == 2) return ancstates[c];
    return ancstates4[c];
}

// Sankoff: per state the cheapest way of reaching every child's vector; states common to all
// children cost 0 without a scan.
template <class Cell> uint32_t sankoff_down(Cell** m, int c, int nodes, int ns) {
    const char_code_rec& cc = charcodes[c];
    uint32_t* vectors = cost_matrix[c];
    // The vectors come with the set-up of full optimization; a step-matrix character without
    // them (or without costs) is a fault of the caller, not of the data.
    if (!vectors || !cc.costs)
        error_printf("Internal error: step-matrix character %i has no cost vectors", c);
    uint32_t steps = 0;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int a = lef[node], b = sis[a];
        uint32_t common = m[a][c];
        for (int ch = b; ch >= 0 && common; ch = sis[ch]) common &= m[ch][c];
        uint32_t* row = vectors + static_cast<int64_t>(node) * maxstate;
        const uint32_t* va = vectors + static_cast<int64_t>(a) * maxstate;
        const uint32_t* vb = b >= 0 ? vectors + static_cast<int64_t>(b) * maxstate : nullptr;
        for (int s = ns - 1; s >= 0; --s) {
            if ((common >> s) & 1u) {
                row[s] = 0;
                continue;
            }
            const int32_t* crow = cc.costs + s * maxstate;
            uint32_t m1 = impossible_cost, m2 = vb ? impossible_cost : 0;
            for (int t = 0; t < ns && (m1 || m2); ++t) {
                uint32_t v = static_cast<uint32_t>(crow[t]) + va[t];
                if (v < m1) m1 = v;
                if (vb) {
                    v = static_cast<uint32_t>(crow[t]) + vb[t];
                    if (v < m2) m2 = v;
                }
            }
            uint32_t cost = m1 + m2;
            if (b >= 0)
                for (int ch = sis[b]; ch >= 0; ch = sis[ch])
                    cost += least_join(crow, vectors + static_cast<int64_t>(ch) * maxstate, ns);
            row[s] = cost;
        }
        steps += normalize(&m[node][c], row, ns);
    }
    // The root: states outside the allowed ones become impossible. An empty allowed set
    // restricts nothing (as for the minimum and maximum steps).
    if (cc.ancestral) {
        uint32_t allowed = ancestral_cell<Cell>(c) & states_mask(ns);
        if (allowed && (m[nt][c] & ~allowed)) {
            uint32_t* row = vectors + static_cast<int64_t>(nt) * maxstate;
            for (int s = 0; s < ns; ++s)
                if (!((allowed >> s) & 1u)) row[s] = impossible_cost;
            steps += normalize(&m[nt][c], row, ns);
        }
    }
    return steps;
}

// ---- Up-pass ------------------------------------------------------------------------------
// Parents first (nodlist from its second entry): a node whose preliminary set holds its
// parent's final set takes it; otherwise its final set is the union, over the parent's states
// s, of the node states t of least cost given s.

enum class up_rule { nonadditive, additive, sankoff };

bool has_free_change(const int32_t* costs, int ns) {
    for (int s = 0; s < ns; ++s)
        for (int t = 0; t < ns; ++t)
            if (s != t && costs[s * maxstate + t] == 0) return true;
    return false;
}

template <class Cell> void discrete_uppass(const int32_t* tree, int c, int nodes, up_rule rule) {
    const char_code_rec& cc = charcodes[c];
    Cell** m = view<Cell>();
    int ns = states_of<Cell>(cc);
    uint32_t in_use = states_mask(ns);
    const uint32_t* vectors = rule == up_rule::sankoff ? cost_matrix[c] : nullptr;
    if (rule == up_rule::sankoff && (!vectors || !cc.costs)) return;
    // A parent's state that is among the node's best below keeps the node's final set to the
    // parent's, unless a change costs nothing: then the states it reaches for free that are
    // as good below are as good, and only the full rule finds them.
    const bool free_changes = rule == up_rule::sankoff && has_free_change(cc.costs, ns);
    uint32_t below[32];
    for (int i = 1; i < nodes; ++i) {
        int node = nodlist[i];
        uint32_t f = m[tree[node]][c], p = m[node][c];
        if (!(f & ~p) && !free_changes) {
            m[node][c] = static_cast<Cell>(f);
            continue;
        }
        // What each node state t costs below the node.
        if (rule == up_rule::sankoff) {
            const uint32_t* row = vectors + static_cast<int64_t>(node) * maxstate;
            for (int t = 0; t < ns; ++t) below[t] = row[t];
        } else {
            for (int t = 0; t < ns; ++t) below[t] = 0;
            for (int ch = lef[node]; ch >= 0; ch = sis[ch]) {
                uint32_t set = m[ch][c];
                for (int t = 0; t < ns; ++t)
                    below[t] +=
                        rule == up_rule::nonadditive ? !((set >> t) & 1u) : range_distance(set, t);
            }
        }
        uint32_t final_set = 0;
        for (uint32_t from = f & in_use; from;) {
            int s = highest_state(from);
            from &= ~(1u << s);
            const int32_t* crow = rule == up_rule::sankoff ? cc.costs + s * maxstate : nullptr;
            uint32_t best = impossible_cost, set = 0;
            for (int t = 0; t < ns; ++t) {
                uint32_t cost = below[t];
                if (rule == up_rule::nonadditive)
                    cost += t != s;
                else if (rule == up_rule::additive)
                    cost += static_cast<uint32_t>(t > s ? t - s : s - t);
                else
                    cost += static_cast<uint32_t>(crow[t]);
                if (cost < best) {
                    best = cost;
                    set = 1u << t;
                } else if (cost == best) {
                    set |= 1u << t;
                }
            }
            final_set |= set;
        }
        m[node][c] = static_cast<Cell>(final_set ? final_set : p);
    }
}

// ---- The pass pair of one cell width ------------------------------------------------------

template <class Cell> double full_downpass(int32_t* tree, int c) {
    char_code_rec& cc = charcodes[c];
    int nodes = tree[nt] - nt;
    Cell** m = view<Cell>();
    if (inappnucs && isinnuc && isinnuc[c] >= 0) return complex_calls.member_downpass(tree, c);
    if (cc.type == 16) {
        if (!cc.active) return 0.0;
        landmark_pass_calls.char_tree_score(tree, c);
        if (xdovodu_stat && dovodu) return char_implied_fit(&cc);
        return cc.score;
    }
    cc.scored_steps = 0;
    cc.score = 0.0;
    // Real steps belong to continuous characters: a character made from a complex keeps its
    // former Sankoff flag and weight there.
    if constexpr (sizeof(Cell) == 4)
        if (cc.continuous) cc.real_steps = 0.0;
    if (cc.fit_flags[fit_flag_uninformative]) {
        uint32_t states = cc.states_present ? cc.states_present : MISSING;
        for (int i = 0; i < nodes; ++i) m[nodlist[i]][c] = static_cast<Cell>(states);
        // Its base steps stay homoplasy of its weighting set, as a search counts them.
        if (cc.active) constant_char_base_to_set(&cc);
        return 0.0;
    }
    if (!cc.active) return 0.0;
    if (dovodu && doautowt) return weighting_calls.autowt_char_score(tree, c);
    if constexpr (sizeof(Cell) == 4) {
        if (cc.continuous) {
            int64_t length = continuous_downpass(c, nodes);
            cc.real_steps = static_cast<double>(length) / 1000;
            if (dovodu) return char_implied_fit(&cc);
            cc.score = cc.real_steps;
            return cc.real_steps * cc.weight;
        }
    }
    int ns = states_of<Cell>(cc);
    uint32_t present = cc.states_present & states_mask(ns);
    uint32_t steps;
    // Under implied weighting additive characters are weighted column by column; a two-state
    // additive character whose states are not neighbours has several columns.
    bool by_columns = false;
    if (cc.sankoff) {
        steps = sankoff_down(m, c, nodes, ns);
        by_columns = cc.state_tree;
    } else if (cc.two_state) {
        uint32_t abit = present & (~present + 1);
        uint32_t bbit = present & ~abit;
        steps = two_state_down(m, c, nodes, abit, bbit);
        if (cc.additive && bbit) {
            int span = highest_state(bbit) - lowest_state(abit);
            steps *= static_cast<uint32_t>(span);
            by_columns = span > 1;
        }
    } else if (cc.additive) {
        steps = additive_down(m, c, nodes, ns);
        by_columns = true;
    } else {
        steps = nonadditive_down(m, c, nodes, ns);
    }
    cc.scored_steps = steps;
    if (!dovodu) {
        cc.score = steps;
        return static_cast<double>(steps) * cc.weight;
    }
    if (by_columns) {
        // The steps then count the columns' steps, which the fit is made of.
        cc.scored_steps = 0;
        return cstree_char_length(c, tree);
    }
    return char_implied_fit(&cc);
}

template <class Cell> void full_uppass(int32_t* tree, int c) {
    const char_code_rec& cc = charcodes[c];
    if (inappnucs && isinnuc && isinnuc[c] >= 0) {
        complex_calls.member_uppass(tree, c);
        return;
    }
    if (dovodu && doautowt) return;
    if (!cc.active || cc.fit_flags[fit_flag_uninformative] || cc.type == 16) return;
    int nodes = tree[nt] - nt;
    if constexpr (sizeof(Cell) == 4) {
        if (cc.continuous) {
            continuous_uppass(tree, c, nodes);
            return;
        }
    }
    up_rule rule = cc.sankoff    ? up_rule::sankoff
                   : cc.additive ? up_rule::additive
                                 : up_rule::nonadditive;
    discrete_uppass<Cell>(tree, c, nodes, rule);
}

}  // namespace

double full_downpass_1byte(int32_t* tree, int c) { return full_downpass<uint8_t>(tree, c); }
double full_downpass_2byte(int32_t* tree, int c) { return full_downpass<uint16_t>(tree, c); }
double full_downpass_4byte(int32_t* tree, int c) { return full_downpass<uint32_t>(tree, c); }
void full_uppass_1byte(int32_t* tree, int c) { full_uppass<uint8_t>(tree, c); }
void full_uppass_2byte(int32_t* tree, int c) { full_uppass<uint16_t>(tree, c); }
void full_uppass_4byte(int32_t* tree, int c) { full_uppass<uint32_t>(tree, c); }

}  // namespace zem
