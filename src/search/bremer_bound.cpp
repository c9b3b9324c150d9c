// The bound of the moves of a Bremer swap (see bremer_bound.h). A move of the clip of x,
// attached at q onto the branch above t, destroys (record_bremer_moves, on the tree with x
// back in place): the nodes from q's parent up to x (not x) when q reroots the clip; the nodes
// from x's parent p up to the common ancestor of x and t (not it); the nodes from t's parent up
// to that ancestor (not it). With excluded taxa it destroys a part of these. The per-node
// largest values here are taken over the whole paths, so they never fall below the largest
// value of a branch the move destroys. Nothing here prints or allocates during a clip once the
// lists have their size.
#include "search/bremer_bound.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "links/links.h"
#include "search/node_clusters.h"
#include "search/swappers.h"
#include "search/tbr_internal.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zem {

bool bremer_moves_uncounted = false;

}  // namespace zem

namespace zem::tbr {

bool bremer_bound_on = false;

namespace {

constexpr double nothing_destroyed = -std::numeric_limits<double>::infinity();

double clip_bound = 0;      // eval_bound of the clip
std::vector<double> node_value;    // per node: rerooting points and destinations of the clip
std::vector<double> reroot_cluster_value, dest_cluster_value;
std::vector<int32_t> on_chain;     // clip number when the node is an ancestor of x's parent
std::vector<int32_t> pending;      // nodes whose children are still to be given values
int32_t clip_stamp = 0;
int clip_s = 0;             // x's former sister

bool integral(double v) { return std::floor(v) == v; }

// The largest values per cluster over its rerooting members (rootlist, nr entries) and its
// destination members (deslist, nd entries).
void set_cluster_values(int nr, int nd) {
    const size_t clusters = static_cast<size_t>(maxclustnum) + 1;
    if (reroot_cluster_value.size() < clusters) {
        reroot_cluster_value.resize(clusters);
        dest_cluster_value.resize(clusters);
    }
    for (int i = 0; i < nr; ++i) {
        const node_cluster_rec& cl = clusmat[rootlist[i]];
        double most = nothing_destroyed;
        for (int m = 0; m < cl.n_reroot; ++m)
            most = std::max(most, bremer_reroot_value(cl.reroot_members[m]));
        reroot_cluster_value[static_cast<size_t>(rootlist[i])] = most;
    }
    for (int i = 0; i < nd; ++i) {
        const node_cluster_rec& cl = clusmat[deslist[i]];
        double most = nothing_destroyed;
        for (int m = 0; m < cl.n_dest; ++m)
            most = std::max(most, bremer_dest_value(cl.members[m]));
        dest_cluster_value[static_cast<size_t>(deslist[i])] = most;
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
    clip_bound = eval_bound;
    if (!integral(clip_bound) || !integral(clip_cost)) return;
    bremer_bound_on = true;
    const size_t nodes = static_cast<size_t>(hinod) + 1;
    if (node_value.size() < nodes) {
        node_value.resize(nodes);
        on_chain.assign(nodes, 0);
    }
    if (++clip_stamp == std::numeric_limits<int32_t>::max()) {
        std::fill(on_chain.begin(), on_chain.end(), 0);
        clip_stamp = 1;
    }
    const double* value = global_bremer_value;
    const int root = ntax;
    // The chain: x's parent and its ancestors, each with the largest value of the chain below
    // it (the branches a move whose common ancestor it is destroys on x's side).
    const int p = engine_tree[x] == x ? root : engine_tree[x];
    double below = nothing_destroyed;
    for (int v = p;; v = engine_tree[v]) {
        on_chain[static_cast<size_t>(v)] = clip_stamp;
        node_value[static_cast<size_t>(v)] = below;
        if (v == root) break;
        below = std::max(below, value[v]);
    }
    // The remaining tree from the root down: for a node off the chain, the largest value from
    // it up to the chain with the chain's share (x's old sister hangs from p, which no move
    // below it destroys); chain nodes keep their chain value.
    clip_s = s;
    pending.clear();
    pending.push_back(root);
    while (!pending.empty()) {
        const int v = pending.back();
        pending.pop_back();
        if (v < root) continue;
        const double from_v = node_value[static_cast<size_t>(v)];
        for (const int c : {lef[v], rig[v]}) {
            const size_t ci = static_cast<size_t>(c);
            if (on_chain[ci] != clip_stamp)
                node_value[ci] = std::max(c == s ? nothing_destroyed : from_v, value[c]);
            pending.push_back(c);
        }
    }
    // The clipped subtree from x down: a rerooting point q takes the largest value from its
    // parent up to x (not x); x and its children reroot nothing.
    node_value[static_cast<size_t>(x)] = nothing_destroyed;
    pending.push_back(x);
    while (!pending.empty()) {
        const int v = pending.back();
        pending.pop_back();
        if (v < root) continue;
        const double down =
            v == x ? nothing_destroyed : std::max(node_value[static_cast<size_t>(v)], value[v]);
        for (const int c : {lef[v], rig[v]}) {
            node_value[static_cast<size_t>(c)] = down;
            pending.push_back(c);
        }
    }
    set_cluster_values(nr, nd);
}

double bremer_reroot_value(int q) { return node_value[static_cast<size_t>(q)]; }

double bremer_dest_value(int t) {
    if (on_chain[static_cast<size_t>(t)] == clip_stamp) return node_value[static_cast<size_t>(t)];
    if (t == clip_s) return nothing_destroyed;
    return node_value[static_cast<size_t>(engine_tree[t])];
}

double bremer_reroot_cluster_value(int rc) { return reroot_cluster_value[static_cast<size_t>(rc)]; }
double bremer_dest_cluster_value(int dc) { return dest_cluster_value[static_cast<size_t>(dc)]; }

bool bremer_bound_set(double a, double b) {
    const double most = std::max(a, b);
    if (most == nothing_destroyed) return false;
    // Integer costs: a move matters when its cost is at most the clip's own plus the value.
    eval_bound = std::min(clip_bound, clip_cost + std::floor(std::min(most, 1e12)));
    return true;
}

void bremer_bound_reset() {
    if (bremer_bound_on) eval_bound = clip_bound;
}

}  // namespace zem::tbr
