// The bound of the moves of a Bremer swap (see bremer_bound.h). A move of the clip of x,
// attached at q onto the branch above t, destroys (record_bremer_moves, on the tree with x
// back in place): the nodes from q's parent up to x (not x) when q reroots the clip; the nodes
// from x's parent p up to the common ancestor of x and t (not it); the nodes from t's parent up
// to that ancestor (not it). With excluded taxa it destroys a part of these. The largest values
// here are taken over the whole paths, so they never fall below the largest value of a branch
// the move destroys. Nothing here prints, and nothing allocates once the lists have their size.
#include "search/bremer_bound.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "links/links.h"
#include "search/node_clusters.h"
#include "search/swappers.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace zem {

bool bremer_moves_uncounted = false;
bool bremer_value_fell = false;

}  // namespace zem

namespace zem::tbr {

bool bremer_bound_on = false;
double bremer_clip_bound = 0;
const double* bremer_move_limit = nullptr;
const double* bremer_reroot_cluster_limit = nullptr;
const double* bremer_dest_cluster_limit = nullptr;

namespace {

struct bound_lists {
    int x = 0, s = 0, nr = 0, nd = 0;  // the clip and the numbers of its clusters
    // Per node: the largest value from the node up to the chain (with the chain's share), or
    // on the chain the largest value of the chain below it; the limit of a move through the
    // node (its destination, or its rerooting point); whether it is on the chain (by stamp).
    std::vector<double> path, limit;
    std::vector<double> reroot_cluster, dest_cluster;
    std::vector<int32_t> on_chain, pending;
    int32_t stamp = 0;
};
bound_lists lists;

bool integral(double v) { return std::floor(v) == v; }

// The cost a move may have and still lower a value of at most v (integer costs).
double cost_limit(double v) {
    return v == bremer_nothing_destroyed ? v : clip_cost + std::floor(std::min(v, 1e12));
}

void fill_limits() {
    bound_lists& l = lists;
    const int x = l.x, s = l.s, root = ntax;
    const double* value = global_bremer_value;
    if (++l.stamp == INT32_MAX) {
        std::fill(l.on_chain.begin(), l.on_chain.end(), 0);
        l.stamp = 1;
    }
    // The chain: x's parent and its ancestors, each with the largest value of the chain below
    // it (the branches a move whose common ancestor it is destroys on x's side).
    const int p = engine_tree[x] == x ? root : engine_tree[x];
    double below = bremer_nothing_destroyed;
    for (int v = p;; v = engine_tree[v]) {
        const size_t vi = static_cast<size_t>(v);
        l.on_chain[vi] = l.stamp;
        l.path[vi] = below;
        l.limit[vi] = cost_limit(below);
        if (v == root) break;
        below = std::max(below, value[v]);
    }
    // The remaining tree from the root down. A destination off the chain destroys the path
    // from its parent up to the chain, with the chain's share; x's old sister hangs from p,
    // which no move below it destroys, and is x's old place itself.
    l.pending.clear();
    l.pending.push_back(root);
    while (!l.pending.empty()) {
        const int v = l.pending.back();
        l.pending.pop_back();
        if (v < root) continue;
        const double from_v = l.path[static_cast<size_t>(v)];
        for (const int c : {lef[v], rig[v]}) {
            const size_t ci = static_cast<size_t>(c);
            if (l.on_chain[ci] != l.stamp) {
                const double above = c == s ? bremer_nothing_destroyed : from_v;
                l.path[ci] = std::max(above, value[c]);
                l.limit[ci] = cost_limit(above);
            }
            l.pending.push_back(c);
        }
    }
    // The clipped subtree from x down: a rerooting point destroys the path from its parent up
    // to x (not x); x and its children reroot nothing.
    l.path[static_cast<size_t>(x)] = bremer_nothing_destroyed;
    l.limit[static_cast<size_t>(x)] = bremer_nothing_destroyed;
    l.pending.push_back(x);
    while (!l.pending.empty()) {
        const int v = l.pending.back();
        l.pending.pop_back();
        if (v < root) continue;
        const double down = v == x ? bremer_nothing_destroyed
                                   : std::max(l.path[static_cast<size_t>(v)], value[v]);
        for (const int c : {lef[v], rig[v]}) {
            l.path[static_cast<size_t>(c)] = down;
            l.limit[static_cast<size_t>(c)] = cost_limit(down);
            l.pending.push_back(c);
        }
    }
    // Per cluster, the largest limit over its rerooting members and over its destinations.
    for (int i = 0; i < l.nr; ++i) {
        const node_cluster_rec& cl = clusmat[rootlist[i]];
        double most = bremer_nothing_destroyed;
        for (int m = 0; m < cl.n_reroot; ++m)
            most = std::max(most, l.limit[static_cast<size_t>(cl.reroot_members[m])]);
        l.reroot_cluster[static_cast<size_t>(rootlist[i])] = most;
    }
    for (int i = 0; i < l.nd; ++i) {
        const node_cluster_rec& cl = clusmat[deslist[i]];
        double most = bremer_nothing_destroyed;
        for (int m = 0; m < cl.n_dest; ++m)
            most = std::max(most, l.limit[static_cast<size_t>(cl.members[m])]);
        l.dest_cluster[static_cast<size_t>(deslist[i])] = most;
    }
}

}  // namespace

void bremer_bound_clip(int x, int s, int nr, int nd) {
    // Only the Bremer hook, with integer costs that need no rerooting costs.
    bremer_bound_on = false;
    if (!bremer_moves_uncounted || !swapcollapse || saved_moves_hook != record_bremer_moves ||
        !global_bremer_value || dovodu || num_cont || actlandnc || inappnucs ||
        have_asymmetric || have_asym_nuclei || ands_in_use)
        return;
    bremer_clip_bound = eval_bound;
    if (!integral(bremer_clip_bound) || !integral(clip_cost)) return;
    bremer_bound_on = true;
    bound_lists& l = lists;
    const size_t nodes = static_cast<size_t>(hinod) + 1;
    if (l.path.size() < nodes) {
        l.path.resize(nodes);
        l.limit.resize(nodes);
        l.on_chain.assign(nodes, 0);
    }
    const size_t clusters = static_cast<size_t>(maxclustnum) + 1;
    if (l.reroot_cluster.size() < clusters) {
        l.reroot_cluster.resize(clusters);
        l.dest_cluster.resize(clusters);
    }
    bremer_move_limit = l.limit.data();
    bremer_reroot_cluster_limit = l.reroot_cluster.data();
    bremer_dest_cluster_limit = l.dest_cluster.data();
    l.x = x;
    l.s = s;
    l.nr = nr;
    l.nd = nd;
    bremer_value_fell = false;
    fill_limits();
}

void bremer_bound_refresh() {
    if (!bremer_value_fell) return;
    bremer_value_fell = false;
    fill_limits();
}

}  // namespace zem::tbr
