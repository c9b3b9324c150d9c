// Move evaluation under auto-weighted optimization, in three tiers: the clipped tree is
// re-scored once per reroot point of the clade (re-optimizing only the characters whose clade can
// change), every destination gets a cheap estimate from the insertion tables, and only the
// candidates within the error margin are scored exactly with the clade inserted. Also the clip,
// paste and reroot primitives on the ancestor vector of the tree being swapped.
#include "data/data.h"
#include "engine/packed.h"
#include "search/constraint_state.h"
#include "search/perturb.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace zem {

int32_t* autowt_swap_vector = nullptr;
double autowt_current = 0, autowt_margin = 0, autowt_swap_bound = 0, autowt_max_error = 0;
int autowt_perturbing = 0, autowt_drifting = 0, autowt_marking = 0, autowt_reroot_limit = 0;
uint32_t** autowt_supported_bits = nullptr;
int autowt_bits_words = 0;
double autowt_drift_worse = 0;
double autowt_accept_limit = 1e30;

namespace {

inline bool aw_single(uint32_t s) { return s && !(s & (s - 1)); }

// The optimization of one character into the given copy of the node-set rows, search mode.
void aw_select_rows(uint32_t** rows, int clade, int carried) {
    autowt_mode_search = 1;
    autowt_mode_map = autowt_mode_count = autowt_mode_stored = 0;
    autowt_sets = rows;
    autowt_clip_node = clade;
    autowt_clip_parent = carried;
}

// The observed states of the first informative sister met walking up from o (o's own first).
uint32_t aw_sister_known(const int32_t* t, int c, int o) {
    const uint32_t* known = autowt_known[c];
    if (known[o]) return known[o];
    for (int x = o; x != autowt_ntax;) {
        const int a = t[x];
        const int s = lef[a] == x ? rig[a] : lef[a];
        if (s >= 0 && known[s]) return known[s];
        x = a;
    }
    return 0;
}

// Bit k of the support rows for every internal node (not the root, nor its children) whose
// sets in rows differ from its parent's (collapse rules 1 and 2) or are disjoint from them.
void aw_mark_bits(const int32_t* t, uint32_t* const* rows, int nint, int k) {
    const int T = autowt_ntax, w = k >> 5;
    const uint32_t bit = 1u << (k & 31);
    for (int i = 0; i < nint; ++i) {
        const int n = nodlist[i];
        if (n == T || t[n] == T) continue;
        const int a = t[n];
        for (int c = 0; c < autowt_nchars; ++c) {
            const uint32_t x = rows[c][n], y = rows[c][a];
            if (collapse_level >= 3 ? (x & y) == 0 : x != y) {
                autowt_supported_bits[n][w] |= bit;
                break;
            }
        }
    }
}

}  // namespace

// ---- Primitives ----------------------------------------------------------------------------

int autowt_other_child(const int32_t* t, int a, int x) {
    for (int v = 0; v < autowt_nodes; ++v)
        if (v != x && v != a && v != autowt_ntax && t[v] == a) return v;
    return -1;
}

int autowt_clip(int32_t* t, int r) {
    const int p = t[r], o = autowt_other_child(t, p, r);
    t[o] = t[p];
    t[p] = p;
    autowt_clip_node = r;
    autowt_clip_parent = p;
    return o;
}

void autowt_paste(int32_t* t, int r, int d) {
    const int p = t[r];
    t[p] = t[d];
    t[d] = p;
}

void autowt_unpaste(int32_t* t, int r, int d) {
    const int p = t[r];
    t[d] = t[p];
    t[p] = p;
}

void autowt_reroot_clip(int32_t* t, int y, int r) {
    if (y == r || r < autowt_ntax || t[y] == r) return;
    const int up = t[y];
    int c = y;
    while (t[c] != r) c = t[c];
    const int other = autowt_other_child(t, r, c);
    t[y] = r;
    int prev = r, cur = up;
    while (cur != r) {
        const int next = t[cur];
        t[cur] = prev;
        prev = cur;
        cur = next;
    }
    t[other] = prev;
}

int autowt_list_reroots(int r, int tbr) {
    const int T = autowt_ntax;
    int32_t* list = autowt_reroot_list;
    int32_t* depth = autowt_reroot_depth;
    if (r < T) {
        list[0] = r;
        return 1;
    }
    int n = 0;
    list[n++] = lef[r];
    depth[lef[r]] = 0;
    if (!tbr || tnodsize[r] < 3 || slfwt_maxtbr == 0) return n;
    auto fixed = [&](int v) { return use_constraints && nodeisfix && nodeisfix[v]; };
    const int second = rig[r];
    if (second >= T && !fixed(second))
        for (int g : {lef[second], rig[second]}) {
            list[n++] = g;
            depth[g] = 1;
        }
    for (int i = 0; i < n; ++i) {
        const int v = list[i];
        if (v < T || depth[v] >= slfwt_maxtbr || fixed(v)) continue;
        for (int g : {lef[v], rig[v]}) {
            list[n++] = g;
            depth[g] = depth[v] + 1;
        }
    }
    return n;
}

bool autowt_tree_constraint() {
    return use_constraints && use_treeconstraints && hardconst && nodeisfix;
}

bool autowt_pinned_clip(const int32_t* t, int x) {
    if (!autowt_tree_constraint()) return false;
    const int p = t[x];
    if (!nodeisfix[p] || !nodeisfix[autowt_other_child(t, p, x)]) return false;
    if (x < autowt_ntax) return true;
    for (int v = 0; v < autowt_nodes; ++v)
        if (v != autowt_ntax && t[v] == x && !nodeisfix[v]) return false;
    return true;
}

int autowt_list_destinations(int r, int o, int tbr) {
    (void)r;
    const int T = autowt_ntax;
    int32_t* list = autowt_dest_list;
    if (o == 0) {
        list[0] = 0;
        return 1;
    }
    int32_t* queue = autowt_child_first;
    int head = 0, tail = 0, n = 0;
    const bool hard = autowt_tree_constraint();
    if (!hard) {
        queue[tail++] = lef[T] == 0 ? rig[T] : lef[T];
    } else if (nodeisfix[autowt_clip_parent]) {
        // The clade stays in the group of its parent: beside its former sister or inside it.
        queue[tail++] = o;
    } else {
        // The clade stays inside the nearest fixed group above its place (o holds that place).
        int f = autowt_swap_vector[o];
        while (f != T && !nodeisfix[f]) f = autowt_swap_vector[f];
        for (int c : {lef[f], rig[f]})
            if (c != 0) queue[tail++] = c;
    }
    while (head < tail) {
        const int v = queue[head++];
        if (v != o || tbr) list[n++] = v;
        if (v < T || (hard && nodeisfix[v])) continue;
        queue[tail++] = lef[v];
        queue[tail++] = rig[v];
    }
    return n;
}

// ---- The three tiers -------------------------------------------------------------------------

double autowt_clip_base_score(int o, int r, int entry) {
    int32_t* t = autowt_swap_vector;
    const bool whole = o == 0;
    if (whole && entry == 0) return autowt_swap_bound + 1;
    const int p = whole ? -1 : autowt_clip_parent;
    const int nint = whole ? autowt_tree_form(nodlist, t) : autowt_clip_form(nodlist, t, r, p);
    double total = 0;
    for (int c = 0; c < autowt_nchars; ++c) {
        autowt_char_rec& rec = mycharcodes[c];
        const uint32_t k = autowt_known[c][r];
        const uint32_t q = aw_sister_known(t, c, o);
        bool again = true;
        uint32_t crs = AUTOWT_ALL;
        if (!k) {
            again = false;
        } else if (!q) {
            if (entry == 0) {
                again = false;
            } else if (aw_single(k) && !whole) {
                again = false;
                crs = k;
            }
        } else if (aw_single(k) && !whole && (k == q || (entry != 0 && rec.changed))) {
            // A clade of one state keeps the score it had at the first reroot point (the
            // tree's own score when that point was not tried).
            again = false;
            crs = k;
        }
        if (again) {
            aw_select_rows(autowt_sets_saved, whole ? -1 : r, p);
            const double s = autowt_optimize_char(t, c, nint);
            rec.current_score = rec.weight * s;
            if (!whole) {
                autowt_sets_saved[c][p] = AUTOWT_ALL;
                autowt_tables_for(c, nint);
                crs = q ? autowt_sets_saved[c][r] : AUTOWT_ALL;
                autowt_sets_saved[c][p] = crs;
            }
            rec.changed = 1;
        }
        autowt_clip_root_sets[c] = crs;
        total += rec.current_score;
    }
    aw_select_rows(autowt_sets_work, whole ? -1 : r, p);
    return total;
}

namespace {

// The least added cost (unweighted) of joining the clade of r above d for record c, whose
// clip-root set shares no state with d's branch set.
double aw_join_least(int c, int r, int d) {
    const int T = autowt_ntax, a = autowt_swap_vector[d];
    const autowt_char_rec& rec = mycharcodes[c];
    const int states = std::min(rec.states, 16);
    const int32_t* cost = rec.cost_rows;
    const int32_t* hi = autowt_max_counts[c];
    const double* ins = autowt_insert_cost[c];
    const uint32_t* tips = autowt_sets_work[c];
    double least = 1e30;
    for (int s = 0; s < states; ++s) {
        double here = d < T ? ((tips[d] >> s & 1u) ? 0.0 : 1e8) : ins[d * 16 + s];
        here = std::min(here, ins[a * 16 + s]);
        double join = 100000.0;
        if (r < T) {
            for (uint32_t b = tips[r] & 0xffffu; b; b &= b - 1) {
                const int i = std::countr_zero(b);
                if (i >= states) break;
                join = std::min(join, cost[s * 16 + i] * autowt_marginal[hi[s * 16 + i]]);
            }
        } else {
            for (int i = 0; i < states; ++i)
                join = std::min(join, cost[s * 16 + i] * autowt_marginal[hi[s * 16 + i]] +
                                          ins[r * 16 + i]);
        }
        least = std::min(least, here + join);
    }
    return least;
}

}  // namespace

int autowt_insert_bound(int r, int d, double base, double* estimate) {
    if (d == 0) {
        *estimate = base;
        return 1;
    }
    double e = base;
    for (int c = 0; c < autowt_nchars; ++c) {
        if (autowt_clip_root_sets[c] & autowt_branch_sets[d][c]) continue;
        e += mycharcodes[c].weight * aw_join_least(c, r, d);
        if (e > autowt_swap_bound) return 0;
    }
    *estimate = e;
    return 1;
}

bool autowt_drift_accepts(double score, double current) {
    const double delta = score - current;
    if (delta <= 0) return true;
    const double p = (std::rand() % 100) / ((2 * autowt_drift_worse + delta) * 100) *
                     (1 + dftxfactor);
    return delta / score <= p;
}

double autowt_full_move_score(int d, int k) {
    int32_t* t = autowt_swap_vector;
    const int r = autowt_clip_node, p = autowt_clip_parent;
    // The characters that keep their score first; then the others, each optimized only below
    // what would still leave the move acceptable, the characters not yet optimized standing
    // at their share of the estimate (less the largest error of an estimate seen). A clade
    // whose root can take a state of the branch leaves the character's score as it was, for a
    // first ranking, only while the node sets hold the states of the best reconstructions
    // alone; a candidate still acceptable after that has those characters optimized too.
    // A step-matrix character is always optimized anew: its sets are those of the least costs
    // of the down-pass, and a state of the branch that the clade's root shares may still cost
    // changes of other kinds (a state no terminal shows between two that they show: a tree
    // of four weighted changes passed for one of three); with asymmetric costs the sets may
    // hold every state at a node whose branch is not free to join.
    const bool sets_of_best = autowt_sets_of_best();
    double total = 0, rest = 0;
    for (int c = 0; c < autowt_nchars; ++c) {
        autowt_char_rec& rec = mycharcodes[c];
        if (sets_of_best && !rec.sankoff &&
            (autowt_clip_root_sets[c] & autowt_branch_sets[d][c])) {
            rec.candidate_score = rec.current_score;
            total += rec.candidate_score;
        } else {
            rec.changed |= 2u;
            // The estimate's share: its score without the clade and the least cost of joining.
            rec.candidate_score =
                autowt_accept_limit < 1e9 ? rec.current_score + rec.weight * aw_join_least(c, r, d)
                                          : rec.current_score;
            rest += rec.candidate_score;
        }
    }
    autowt_paste(t, r, d);
    const int nint = autowt_tree_form(nodlist, t);
    aw_select_rows(autowt_sets_scratch, -1, -1);
    autowt_counts_frozen = 1;
    // Record c optimized below what leaves the move acceptable, the others standing at `others`.
    auto optimize = [&](int c, double others) {
        autowt_char_rec& rec = mycharcodes[c];
        const double room = autowt_accept_limit + autowt_max_error - others;
        autowt_score_cap = rec.weight > 0 && room < 1e9 ? room / rec.weight + 1e-9 : 1e30;
        rec.candidate_score = rec.weight * autowt_optimize_char(t, c, nint);
        return rec.candidate_score;
    };
    for (int c = 0; c < autowt_nchars; ++c) {
        autowt_char_rec& rec = mycharcodes[c];
        if (!(rec.changed & 2u)) continue;
        rest -= rec.candidate_score;
        total += optimize(c, total + rest);
    }
    // A character kept at its score only ranks the candidate: the best reconstructions of the
    // clipped tree and of the clade need not join into one of the whole tree with the same
    // counts (nor does the enumeration of the whole tree reach the same states), so a
    // candidate that can still be chosen or kept is optimized in full, and the score a search
    // keeps for a tree is the one that tree scores.
    if (total <= autowt_accept_limit)
        for (int c = 0; c < autowt_nchars; ++c) {
            autowt_char_rec& rec = mycharcodes[c];
            if (rec.changed & 2u) continue;
            rec.changed |= 2u;
            total -= rec.candidate_score;
            total += optimize(c, total);
        }
    autowt_score_cap = 1e30;
    if (autowt_drifting && !autowt_drift_accepts(total, autowt_current)) total = 1e12;
    if (autowt_marking && total <= autowt_current + suboptimal + 1e-9) {
        const int a = t[p];  // the destination's former parent
        for (int c = 0; c < autowt_nchars; ++c) {
            if (mycharcodes[c].changed & 2u) continue;
            const uint32_t* src = autowt_sets_saved[c];
            uint32_t* dst = autowt_sets_scratch[c];
            const uint32_t crs = autowt_clip_root_sets[c];
            if (crs != src[d] && crs != src[a]) {
                autowt_optimize_char(t, c, nint);
                continue;
            }
            for (int i = 0; i < nint; ++i) dst[nodlist[i]] = src[nodlist[i]];
            dst[p] = crs;
        }
        aw_mark_bits(t, autowt_sets_scratch, nint, k);
    }
    for (int c = 0; c < autowt_nchars; ++c) mycharcodes[c].changed &= 1u;
    autowt_counts_frozen = 0;
    autowt_unpaste(t, r, d);
    aw_select_rows(autowt_sets_work, r, p);
    return total;
}

double autowt_exact_candidates(double current, saved_move_rec* end, saved_move_rec** best,
                               int reroot, int* dest) {
    (void)reroot;
    *best = nullptr;
    if (end <= gooddest) return autowt_perturbing ? 1e12 : current;
    if (*dest == 0) {
        *best = gooddest;
        *dest = gooddest->destination;
        return gooddest->score;
    }
    const int count = static_cast<int>(end - gooddest);
    if (autowt_marking) {
        const int words = (count + 31) >> 5;
        for (int n = 0; n < autowt_nodes; ++n)
            std::fill(autowt_supported_bits[n], autowt_supported_bits[n] + words, 0u);
    }
    const double tol = autowt_perturbing ? slfwt_tolerance : 0.0;
    double v = current + tol;
    if (suboptimal != 0) v = autowt_perturbing ? suboptimal + current + 1e-8 : 1e10;
    const double entry_current = autowt_current;
    int k = 0;
    for (saved_move_rec* m = gooddest; m < end; ++m, ++k) {
        m->aux[0] = k;
        if (m->score > autowt_current + autowt_margin) {
            m->destination = -1;
            continue;
        }
        // Above this the candidate can be neither the best nor kept.
        const double limit =
            (autowt_perturbing ? v
                               : (suboptimal != 0 ? std::min(v, suboptimal_limit) : v + slfwt_tolerance)) +
            1e-9;
        autowt_accept_limit = limit;
        const double x = autowt_full_move_score(m->destination, k);
        autowt_accept_limit = 1e30;
        if (slfwt_autotune && x <= limit && m->score - x > autowt_max_error)
            autowt_max_error = m->score - x;
        m->score = x;
        if (suboptimal != 0 && x + suboptimal < suboptimal_limit) suboptimal_limit = x + suboptimal;
        if (x < v) {
            *best = m;
            *dest = m->destination;
            if (!autowt_drifting) autowt_current = std::min(autowt_current, x);
            v = x + tol;
        }
    }
    // The best candidate stays even when worse than the tree (the swapper then keeps the tree),
    // but not beyond the limit of suboptimal trees: it would be stored.
    if (!autowt_perturbing)
        for (saved_move_rec* m = gooddest; m < end; ++m)
            if (m->destination >= 0 && ((suboptimal != 0 && m->score > suboptimal_limit) ||
                                        (m != *best && m->score > v + slfwt_tolerance)))
                m->destination = -1;
    autowt_current = entry_current;
    if (!autowt_perturbing) return v;
    return *best ? (*best)->score : 1e12;
}

void autowt_whole_tree_bits(int k) {
    const int nint = autowt_tree_form(nodlist, autowt_swap_vector);
    const int words = (k >> 5) + 1;
    for (int n = 0; n < autowt_nodes; ++n)
        std::fill(autowt_supported_bits[n], autowt_supported_bits[n] + words, 0u);
    aw_mark_bits(autowt_swap_vector, autowt_sets_saved, nint, k);
}

}  // namespace zem
