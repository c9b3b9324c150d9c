// Wagner trees with node clusters: once the growing tree holds cluster_wagner taxa it is divided
// into clusters, and each new taxon is tested against a cluster's union before its members.
// The clusters follow the additions and are divided again between them. No output except the
// progress rows of large builds.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/wagner.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>

namespace zem {

using namespace wagner_build;

namespace {

// The counts since the last division: clusters grown past clustersize + 6 nodes, and taxa added.
struct division_counts {
    int oversize = 0;
    int additions = 0;
};

bool is_oversized(int nodes) { return nodes > clustersize + 6; }

// Fills the records of a fresh division from the branch sets of the tree below s0 (terminal 0
// is never a destination, and its cluster stays empty).
void fill_wagner_clusters() {
    int count = 0;
    waglist[count++] = sis[0];
    for (int k = 0; k < count; ++k) {
        const int v = waglist[k];
        cluster_add_node(v);
        if (v > ntax) {
            waglist[count++] = lef[v];
            waglist[count++] = rig[v];
        }
    }
}

// The first division of the tree built so far.
void divide_wagner_tree(const int32_t* tree, division_counts& counts) {
    // Nodes not yet in the tree keep a cluster number of some earlier division; the division
    // reads the records of every node's number, so they get a valid one.
    for (int v = 0; v < hinod; ++v)
        if (v != ntax && (v < ntax ? tree[v] == 0 : v >= tree[ntax])) isinclu[v] = 0;
    engine_in_search = 1;
    make_nodlist(nodlist);
    build_node_clusters(0);
    engine_in_search = 0;
    fill_wagner_clusters();
    counts = {};
    for (int k = 0; k < numclusters; ++k)
        if (is_oversized(nodzin[k])) ++counts.oversize;
}

// The cost of t against a cluster's union within the bound (t's own sets stand for its branch
// sets, which the unpacked evaluators read): false when no member can beat the best.
bool cluster_may_fit(int t, int c) {
    clip_set_words = clusmat[c].uni;
    branch_set_words = pem[t].set[0];
    ins_cost_fixed_fn();
    if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(c, t, 1);
    return eval_done != 0;
}

// t's branch sets and costs are its own while it is not in the tree (with asymmetric costs its
// second branch set too, which the cluster test reads as the clipped side).
void own_sets_as_branch_sets(int t) {
    const uint32_t* own = pem[t].set[0];
    std::copy(own + nc8, own + char_cells, pem[t].set[3] + nc8);
    if (have_asymmetric) std::copy(own + nc8, own + char_cells, pem[t].set[4] + nc8);
    for (int i = 0; i < num_sankoff_chars; ++i) {
        const int states = indcc[sankoff_slot_at(i, belowsan, ncsan16)].states;
        std::copy_n(wkcostmat[t].row[0][i], states, wkcostmat[t].row[2][i]);
        if (have_asymmetric) std::copy_n(wkcostmat[t].row[0][i], states, wkcostmat[t].row[3][i]);
    }
    for (int j = 0; j < num_cont; ++j) contmat[t].set[2][j] = contmat[t].set[0][j];
}

// The scan of the clusters for taxon t, after the first candidate s0.
void scan_clusters(int t, int s0, best_place& best) {
    const int nd = destination_clusters(s0);
    if (have_unpacked) own_sets_as_branch_sets(t);
    for (int di = 0; di < nd; ++di) {
        const int c = deslist[di];
        if (!cluster_may_fit(t, c)) continue;
        clip_set_words = pem[t].set[0];
        const node_cluster_rec& r = destination_members(c);
        for (int m = 0; m < r.n_dest; ++m) {
            const int n = r.members[m];
            // Two sisters listed side by side are first tested together: a character whose
            // states in t share nothing with the union of their branch sets costs a step on
            // either branch.
            if (m + 1 < r.n_dest && sis[n] == r.members[m + 1] &&
                !both_children_fit(t, n, r.members[m + 1])) {
                ++m;
                continue;
            }
            if (n == s0) continue;  // costed first
            try_branch(t, n, best);
            if (eval_bound < 0) return;  // a branch of cost 0
        }
    }
}

// The cluster that the two new nodes of a paste above node join: that of node or that of its
// parent, whichever has fewer nodes (node's own next to the root).
int cluster_of_new_nodes(const int32_t* tree, int node) {
    const int c1 = isinclu[node];
    const int parent = tree[node];
    if (parent == ntax) return c1;
    const int c2 = isinclu[parent];
    return nodzin[c1] < nodzin[c2] ? c1 : c2;
}

// Continuous characters only mark the clusters along the path as changed; their hulls are
// widened over every node of the tree after each addition, so that a cluster's test never
// costs more than one of its members.
void widen_continuous_hulls(const int32_t* tree) {
    for (int v = 0; v < tree[ntax]; ++v) {
        if (v == ntax || v == 0 || (v < ntax && tree[v] == 0)) continue;
        node_cluster_rec& r = clusmat[isinclu[v]];
        for (int j = 0; j < num_cont; ++j) {
            const uint32_t iv = contmat[v].set[2][j], h = r.cont_hull[j];
            const uint32_t lo = std::min(h & 0xffffu, iv & 0xffffu);
            const uint32_t hi = std::max(h >> 16, iv >> 16);
            r.cont_hull[j] = r.cont_hull_saved[j] = lo | (hi << 16);
        }
    }
}

// Adds taxon ladd[i] by the cluster scan; returns its cost.
double add_taxon_clusters(int32_t* tree, int i, division_counts& counts) {
    const int t = ladd[i];
    eval_bound = NO_COST;
    tree[t] = tree[ntax];  // the paste makes the next free node t's parent
    neg_constraint_add_taxon(t);
    const int s0 = sis[0];
    best_place best = first_candidate(t, s0);
    if (eval_bound >= 0) scan_clusters(t, s0, best);
    const int c = cluster_of_new_nodes(tree, best.node);
    isinclu[t] = isinclu[tree[t]] = c;
    const double cost = place_taxon(tree, t, best.node, best.cost, true);
    if (num_cont) widen_continuous_hulls(tree);
    ++counts.additions;
    const bool was_oversized = is_oversized(nodzin[c]);
    nodzin[c] += 2;
    if (!was_oversized && is_oversized(nodzin[c])) ++counts.oversize;

    // A cluster lists at most clustersize + 17 members: the tree is divided again before the
    // next addition could take one past that, whatever the other counts say.
    const bool full = nodzin[c] + 2 > clustersize + 17;
    if (full || counts.oversize > numclusters / 4 || counts.additions > 4 * clustersize) {
        engine_in_search = 1;
        recluster_partial_tree();
        engine_in_search = 0;
        counts = {};
    }
    return cost;
}

}  // namespace

void wagner_clusters(int32_t* tree, uint32_t seed) {
    if (use_treeconstraints && use_constraints)
        error_exit("Sorry, wagner trees with node-clusters can't be done under tree-constraints");
    if (xrandom_addseq)
        error_exit(
            "Sorry, wagner trees with node-clusters can't be done with random insertion sequence");
    const int32_t was_in_search = engine_in_search;
    engine_in_search = 0;

    int r = 0;
    double score = begin_build(tree, seed, r);
    const int division = std::max(cluster_wagner, 3);
    division_counts counts;
    int no_visits = 0;
    bool stopped = false;
    for (int i = 3; i < ntax; ++i) {
        if (report_build_progress(i)) {
            stopped = true;
            break;
        }
        if (i == division) divide_wagner_tree(tree, counts);
        if (i < division)
            score += add_taxon(tree, i, false, no_visits, false);
        else
            score += add_taxon_clusters(tree, i, counts);
    }

    undo_first_taxon(tree, r, stopped);
    wagner_score = stopped ? 1e10 : score;
    wagner_percentage = 0;
    engine_in_search = was_in_search;
}

}  // namespace zem
