// Branch swapping under auto-weighted optimization: SPR and TBR of one packed tree, and the
// perturbation phase of the ratchet and drift. Every candidate tree is built in a scratch
// vector and scored (autowt_candidate_score: the characters for which the clipped clade is
// missing keep their score on the tree being swapped, the others are optimized anew); the best
// move of a clip is applied when it lowers the score. The vectors come from the search-mode
// set-up, so the loops allocate nothing.
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zem {

int32_t *autowt_swap_tree = nullptr, *autowt_dest_list = nullptr,
        *autowt_reroot_list = nullptr, *autowt_reroot_depth = nullptr,
        *autowt_child_first = nullptr, *autowt_child_second = nullptr;

namespace {

inline int swap_parent(const int32_t* t, int v) { return t[v] & 0x7fffffff; }

void copy_tree(const int32_t* from, int32_t* to) {
    std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(autowt_nodes));
}

bool in_clade(const int32_t* t, int v, int clade) {
    for (; v != ntax; v = swap_parent(t, v))
        if (v == clade) return true;
    return false;
}

// Children of every internal node of a vector (the two-child form in lef/rig is left alone).
void swap_children(const int32_t* t, int32_t* first, int32_t* second) {
    for (int v = ntax; v < autowt_nodes; ++v) first[v] = second[v] = -1;
    for (int v = 0; v < autowt_nodes; ++v) {
        if (v == ntax) continue;
        int a = swap_parent(t, v);
        if (a < ntax || a >= autowt_nodes) continue;
        if (first[a] < 0)
            first[a] = v;
        else
            second[a] = v;
    }
}

// Reroots the clade of x (still hanging from its parent) on the branch above y.
void reroot_clade(int32_t* t, int x, int y) {
    int up = swap_parent(t, y);
    if (y == x || up == x) return;
    int c = y;
    while (swap_parent(t, c) != x) c = swap_parent(t, c);
    int other = -1;
    for (int v = 0; v < autowt_nodes && other < 0; ++v)
        if (v != c && v != ntax && swap_parent(t, v) == x) other = v;
    t[y] = x;
    int prev = x, cur = up;
    while (cur != x) {
        int next = swap_parent(t, cur);
        t[cur] = prev;
        prev = cur;
        cur = next;
    }
    t[other] = prev;
}

// Moves the clade of x with its parent p onto the branch above d.
void move_clade(int32_t* t, int x, int d) {
    int p = swap_parent(t, x);
    int g = swap_parent(t, p);
    int s = -1;
    for (int v = 0; v < autowt_nodes && s < 0; ++v)
        if (v != x && v != ntax && swap_parent(t, v) == p) s = v;
    t[s] = g;
    t[p] = swap_parent(t, d);
    t[d] = p;
}

// The reroot points of the clade of x: its present rooting first, then (TBR, a clade of three
// or more terminals) the branches within slfwt_maxtbr nodes of it.
int list_reroots(const int32_t* t, int x, int tbr) {
    int n = 0;
    autowt_reroot_list[n++] = x;
    if (!tbr || x < ntax || slfwt_maxtbr == 0) return n;
    int32_t* first = autowt_child_first;
    int32_t* second = autowt_child_second;
    swap_children(t, first, second);
    int size = 0;
    for (int v = 0; v < ntax; ++v)
        if (in_clade(t, v, x)) ++size;
    if (size < 3) return n;
    // Breadth-first below x; the children of x give the present rooting again, so one of
    // them is enough and its descendants follow.
    autowt_reroot_depth[x] = 0;
    int start = n;
    for (int c : {first[x], second[x]}) {
        if (c < ntax) continue;
        for (int g : {first[c], second[c]}) {
            autowt_reroot_list[n++] = g;
            autowt_reroot_depth[g] = 1;
        }
    }
    for (int i = start; i < n; ++i) {
        int v = autowt_reroot_list[i];
        if (v < ntax || autowt_reroot_depth[v] >= slfwt_maxtbr) continue;
        for (int g : {first[v], second[v]}) {
            autowt_reroot_list[n++] = g;
            autowt_reroot_depth[g] = autowt_reroot_depth[v] + 1;
        }
    }
    return n;
}

// Destinations: every node outside the clade and its parent, but the root and terminal 0.
int list_destinations(const int32_t* t, int x, int sister, int with_sister) {
    int n = 0, p = swap_parent(t, x);
    for (int v = 1; v < autowt_nodes; ++v) {
        if (v == ntax || v == p || (v == sister && !with_sister)) continue;
        if (v > ntax && swap_parent(t, v) == 0) continue;
        if (in_clade(t, v, x)) continue;
        autowt_dest_list[n++] = v;
    }
    return n;
}

void count_rearrangement() {
    if (++numrearrangs >= 1000000000ull) {
        numrearrangs -= 1000000000ull;
        ++bigrearrangs;
    }
}

struct autowt_move {
    double score;
    int reroot, dest;
};

// Drifting: the worse trees already accepted in this phase (D of the perturbation swapper's
// own test), and that test's factor at its start-up value (the drift settings are not part of
// this subsystem).
double autowt_drift_worse = 0;
constexpr double autowt_drift_factor = 3.0;

// The perturbation swapper's acceptance test for a candidate worse than the current tree by
// delta: p = (R mod 100) / ((2 D + delta) 100) (1 + factor), rejected when delta / score > p.
bool autowt_drift_accepts(double score, double current) {
    double delta = score - current;
    if (delta <= 0) return true;
    double p = (std::rand() % 100) / ((2 * autowt_drift_worse + delta) * 100) *
               (1 + autowt_drift_factor);
    return delta / score <= p;
}

// The best move of the clip of x, scoring every candidate whole; with store set, candidates
// within the suboptimal allowance of the current score go to the tree buffer.
autowt_move best_move_of_clip(int32_t* tree, int x, int tbr, double current, bool store,
                              bool perturb, double margin, bool drift = false) {
    autowt_move best{1e30, -1, -1};
    int p = swap_parent(tree, x);
    if (p == ntax) return best;
    int sister = -1;
    for (int v = 0; v < autowt_nodes && sister < 0; ++v)
        if (v != x && v != ntax && swap_parent(tree, v) == p) sister = v;
    autowt_set_clip_root_sets(tree, x);
    // The scoring of a candidate leaves the two lists alone.
    int nroots = list_reroots(tree, x, tbr);
    int32_t* roots = autowt_reroot_list;
    int32_t* cand = autowt_swap_tree;
    for (int r = 0; r < nroots && !userstop; ++r) {
        int y = roots[r];
        int ndest = list_destinations(tree, x, sister, r > 0 || perturb);
        for (int k = 0; k < ndest && !userstop; ++k) {
            int d = autowt_dest_list[k];
            if (r == 0 && d == sister) continue;  // the starting position
            copy_tree(tree, cand);
            reroot_clade(cand, x, y);
            move_clade(cand, x, d);
            count_rearrangement();
            double s = autowt_candidate_score(cand);
            if (drift && !autowt_drift_accepts(s, current)) s = 1e12;
            if (s < best.score) best = {s, y, d};
            if (store && s < current + margin + 1e-9 && s > current - 1e-9 &&
                trees_in_mem < maxtrees) {
                ref_sl_score = s;
                store_swapped_tree(cand, trees_in_mem);
            }
        }
    }
    return best;
}

void apply_move(int32_t* tree, int x, const autowt_move& m) {
    reroot_clade(tree, x, m.reroot);
    move_clade(tree, x, m.dest);
    ++acceprearrangs;
}

}  // namespace

// The clip-root set of every record for the clade of x: 65535 when every terminal of the clade
// is missing for the character (its score cannot depend on where the clade goes, nor on the
// clade's rooting), else the states observed in the clade.
void autowt_set_clip_root_sets(const int32_t* t, int x) {
    for (int r = 0; r < autowt_nchars; ++r) autowt_clip_root_sets[r] = 0;
    for (int v = 0; v < ntax; ++v) {
        if (!in_clade(t, v, x)) continue;
        for (int r = 0; r < autowt_nchars; ++r) autowt_clip_root_sets[r] |= autowt_known[r][v];
    }
    for (int r = 0; r < autowt_nchars; ++r)
        if (autowt_clip_root_sets[r] == 0) autowt_clip_root_sets[r] = AUTOWT_ALL;
}

double autowt_swap(int32_t* tree, int first_tree, int mode, int tbr) {
    // The auto-weighted swapper has no constraint checks yet: refuse rather than let a move
    // break a group the user forced.
    if (use_constraints)
        error_exit("Constrained searches under auto-weighted optimization are not available in this version");
    const double kept_suboptimal = suboptimal;
    if (mode == 0) suboptimal = 0;
    double current = autowt_swap_setup_score(tree);
    const bool store = mode > 0;
    int fails = 0, next = 0;
    while (fails < hinod && !userstop) {
        next = next % (hinod - 1) + 1;
        if (next == ntax) {
            ++fails;
            continue;
        }
        search_report(current, 0);
        autowt_move m = best_move_of_clip(tree, next, tbr, current, store, false, suboptimal);
        if (m.dest >= 0 && m.score < current - 1e-9) {
            apply_move(tree, next, m);
            current = std::min(m.score, autowt_swap_setup_score(tree));
            if (store) keep_suboptimal_trees(first_tree, current);
            fails = mode == 0 ? 2 : 1;
        } else {
            ++fails;
        }
    }
    if (!userstop) {
        double s = autowt_tree_score(tree, 1);
        if (s <= current) current = s;
    }
    suboptimal = kept_suboptimal;
    return current;
}

void autowt_perturb_swap(int32_t* tree, int drift, int max_moves, int percent) {
    const double kept_suboptimal = suboptimal;
    double margin = slfwt_tolerance;
    if (!drift)
        suboptimal = 0;
    else if (suboptimal != 0)
        margin = suboptimal;
    double current = autowt_swap_setup_score(tree);
    int accepted = 0, clips = 0, since = 0;
    autowt_drift_worse = 0;
    for (int i = 0; !userstop; ++i) {
        int x = 1 + std::rand() % (hinod - 1);
        if (x == ntax) continue;
        ++clips;
        ++since;
        autowt_move m = best_move_of_clip(tree, x, 1, current, false, true, margin, drift != 0);
        if (m.dest >= 0 && m.score < current + margin) {
            apply_move(tree, x, m);
            double now = autowt_swap_setup_score(tree);
            autowt_drift_worse = std::max(0.0, autowt_drift_worse + now - current);
            current = now;
            since = 1;
            if (++accepted >= max_moves && max_moves > 0) break;
        }
        if (percent > 0 ? clips * 100 / hinod > percent : since >= hinod) break;
    }
    suboptimal = kept_suboptimal;
}

}  // namespace zem
