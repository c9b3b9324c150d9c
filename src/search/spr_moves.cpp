// SPR moves between two trees: the SPR swapper reduced to single best moves of randomly ordered
// clips over randomly ordered destinations, with a move-length measure and its own stopping
// rules. Moves go only through the working-tree primitives; no output, no progress polls.
#include "search/spr_moves.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "search/spr_internal.h"
#include "search/swappers.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zem {

double sprdiff_kkk = 0.1;
int forbid_time_viols = 0;
int32_t* spr_saved_anx = nullptr;
void (*spr_map_groups_to_tree)(int32_t*, const int32_t*) = nullptr;
void (*spr_show_moves)(int, int, int, int, int32_t*, const int32_t*, int) = nullptr;

namespace {

// What one call changes for its own duration, put back on every return: suboptimal and
// actlandnc are 0 while moves are sought, and the copy of the weighted moves lives in the
// arena's low end.
struct spr_moves_scope {
    double suboptimal_before = suboptimal;
    int actlandnc_before = actlandnc;
    char* copy_mark = nullptr;
    spr_moves_scope() { suboptimal = 0, actlandnc = 0; }
    ~spr_moves_scope() {
        suboptimal = suboptimal_before;
        actlandnc = actlandnc_before;
        if (copy_mark) ram_release_low(copy_mark);
        spr_saved_anx = nullptr;
    }
};

// The score of the reference: allowance for fits and continuous lengths.
bool spr_at_target(double score, int target) { return std::fabs(score - target) < 1e-9; }

// The group a move of the subtree below a is charged to: that of the first marked node from a
// up (the root's when no node is marked or no tree constraint is in force).
int spr_move_group(const int32_t* tree, int a, const int* node_group) {
    const int root = ntax;
    if (nodeisfix)
        while (a != root && !nodeisfix[a]) a = tree[a];
    else
        a = root;
    return node_group[a];
}

// Under forbid_time_viols: whether c lies on the path from s's parent (the clip point) to the
// root, by the depths of the tree before the clip.
bool spr_onto_own_path(const int32_t* tree, int s, int c) {
    int u = tree[s];
    while (u != ntax && distoroot[u] > distoroot[c]) u = tree[u];
    return u == c;
}

}  // namespace

// N being the value of L / (K + L) at ntax - 3 nodes, the longest possible move weighs 1.
double spr_move_weight(int length) {
    if (length <= 0 || ntax <= 3) return 0.0;
    const double k = sprdiff_kkk, far = ntax - 3;
    return (length / (k + length)) / (far / (k + far));
}

void save_working_ancestors() {
    std::memcpy(spr_saved_anx, engine_tree, sizeof(int32_t) * static_cast<size_t>(hinod));
}

int paste_path_length(int x, int t, const int32_t* reference) {
    int a = x, b = t, edges = 0;
    while (distoroot[a] > distoroot[b]) {
        a = reference[a];
        ++edges;
    }
    const bool on_path = a == b;
    while (distoroot[b] > distoroot[a]) {
        b = reference[b];
        ++edges;
    }
    while (a != b) {
        a = reference[a];
        b = reference[b];
        edges += 2;
    }
    return edges - (on_path ? 1 : 2);
}

double spr_moves_between(int show_group, int32_t* tree, int seed, int target, int* group_moves,
                         double* group_weights, int* node_group, int min_clip_cost, int* status) {
    spr_moves_scope scope;
    set_current_tree(tree);
    set_in_search(0);
    join_uses_branch_set = 0;
    double best = tree_score_final(tree);
    if (spr_at_target(best, target)) return 0;
    if (dovodu && have_asymmetric) save_presplit_steps();
    if (use_constraints) constraint_tree_states(tree);
    set_accept_tolerance(0, trees_in_mem == maxtrees ? 1 : 0, best);
    ranseed = seed;
    random_order_masked(hinod, sectonod, 0, nullptr);
    if (status) *status = 1;
    const bool weighted = group_weights != nullptr;
    if (weighted) {
        scope.copy_mark = ram_low_mark();
        spr_saved_anx = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
        save_working_ancestors();
        compute_distoroot();
    } else if (forbid_time_viols) {
        compute_distoroot();
    }

    const int root = ntax;
    int moves = 0;
    double total_weight = 0;
    auto result = [&] { return weighted ? total_weight : static_cast<double>(moves); };
    int i = 0, k = 1;
    while (k < hinod) {
        if (++i >= hinod) i = 1;
        const int x = sectonod[i];
        const int a = tree[x];
        // A child of the root leaves node 0 alone; below a root child whose other child is a
        // terminal, the rest would have a single branch.
        if (x == root || a == root || (tree[a] == root && sis[x] < ntax)) {
            ++k;
            continue;
        }
        const int group = spr_move_group(tree, a, node_group);
        const int s = sis[x];
        int excluded = -1;
        const int start = spr_clip_for_walk(x, s, &excluded);
        if (start == 0) {
            ++k;
            continue;
        }
        const double cost = clip_cost;
        bool seek = cost != 0;
        if (min_clip_cost) {
            eval_bound -= min_clip_cost;
            if (cost < min_clip_cost) {
                seek = false;
                if (status && cost > *status) *status = static_cast<int>(cost);
            }
        }

        // ---- The best destination: listed breadth first, then shuffled as a whole ----
        int d = s;
        double best_weight = 1000000.0;
        if (seek) {
            clip_set_words = pem[x].set[0];
            int listed = 0;
            nodlist[listed++] = start;
            for (int w = 0; w < listed; ++w) {
                const int v = nodlist[w];
                int l = lef[v] == excluded ? 0 : lef[v];
                int r = rig[v] == excluded ? 0 : rig[v];
                if (std::rand() & 1) std::swap(l, r);
                if (l > root && (w == 0 ? spr_walk_enters_first(l, start) : spr_walk_enters(l, x)))
                    nodlist[listed++] = l;
                if (r > root && (w == 0 ? spr_walk_enters_first(r, start) : spr_walk_enters(r, x)))
                    nodlist[listed++] = r;
            }
            for (int p = 0; p < listed; ++p) std::swap(nodlist[p], nodlist[std::rand() % listed]);
            for (int p = 0; p < listed; ++p) {
                const int v = nodlist[p];
                int l = lef[v] == excluded ? 0 : lef[v];
                int r = rig[v] == excluded ? 0 : rig[v];
                if (std::rand() & 1) std::swap(l, r);
                if (!spr_pair_fits(x, l, r)) continue;
                for (const int c : {l, r}) {
                    if (c == 0 || c == s || !spr_branch_fits(x, c)) continue;
                    const double c_cost = eval_cost;
                    if (forbid_time_viols && spr_onto_own_path(tree, s, c)) continue;
                    const double w =
                        weighted ? spr_move_weight(paste_path_length(x, c, spr_saved_anx)) : 0;
                    if (c_cost < clip_cost) {
                        best -= clip_cost - c_cost;
                        clip_cost = c_cost;
                        // The least saving was asked of the clip's former place; from here on
                        // any better destination is better, or the clip would keep the first
                        // destination that saves enough rather than its best.
                        eval_bound = c_cost + accept_tolerance + (weighted ? 1 : 0);
                        d = c;
                        best_weight = w;
                    } else if (weighted && d != s && c_cost == clip_cost && w < best_weight) {
                        // The shorter of two equally good moves; a destination only as good as
                        // the old place is never taken, so every move lowers the score.
                        d = c;
                        best_weight = w;
                    }
                }
            }
        }

        if (d == s) {
            paste_node(x, s);
            if (dovodu) join_steps_iw(x, s);
            reopt_path(s);
            if (use_constraints) constraint_paste_steps(s, x, 0);
            ++k;
            continue;
        }

        // ---- The move ----
        const int length = weighted ? paste_path_length(x, d, spr_saved_anx) : 0;
        if (show_group > 0 && group == show_group) {
            paste_node(x, s);
            if (spr_show_moves)
                spr_show_moves(group_moves[show_group] + 1, x, d, group, tree, tnodsize, length);
            if (spr_at_target(best, target)) {
                if (status) *status = -1;
                return 1.0;
            }
            clip_node(x);
        }
        if (weighted) {
            const double w = spr_move_weight(length);
            total_weight += w;
            group_weights[group] += w;
        }
        ++moves;
        ++group_moves[group];
        if (spr_at_target(best, target) && show_group == 0) {
            paste_node(x, d);
            if (status) *status = -1;
            return result();
        }
        update_nodesize_move(x, s, d);
        paste_node(x, d);
        if (spr_map_groups_to_tree) spr_map_groups_to_tree(tree, tnodsize);
        if (weighted) {
            compute_distoroot();
            save_working_ancestors();
        } else if (forbid_time_viols) {
            compute_distoroot();
        }
        k = 2;
        if (dovodu) join_steps_iw(x, d);
        reopt_path(d);
        if (use_constraints) constraint_paste_steps(d, x, 1);
    }
    return result();
}

}  // namespace zem
