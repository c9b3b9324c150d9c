// Wagner trees with node clusters: once the growing tree holds cluster_wagner taxa it is divided
// into clusters, and each new taxon is tested against a cluster's union before its members.
// The clusters follow the additions and are divided again between them. No output except the
// progress rows of large builds.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/wagner.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

using namespace wagner_build;

namespace {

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

// A node of each cluster that holds branches of the tree (every node but the root and terminal
// 0), and the list of those clusters, made after each division (between additions): the nodes
// stay in their clusters until the next, and new nodes join clusters that hold some already.
void anchor_clusters(const int32_t* tree, cluster_build_state& state) {
    state.anchor.assign(static_cast<size_t>(numclusters) + 1, -1);
    state.anchored_clusters.clear();
    for (int v = 1; v < tree[ntax]; ++v) {
        if (v == ntax || (v < ntax && tree[v] == 0)) continue;
        int& a = state.anchor[static_cast<size_t>(isinclu[v])];
        if (a < 0) {
            a = v;
            state.anchored_clusters.push_back(isinclu[v]);
        }
    }
}

// Whether v's parent is in cluster c too (the root is in none).
bool tree_parent_in(int v, int c) {
    const int p = engine_tree[v];
    return p != ntax && isinclu[p] == c;
}

}  // namespace

void wagner_build::divide_wagner_tree(const int32_t* tree, cluster_build_state& counts) {
    // Nodes not yet in the tree keep a cluster number of some earlier division; the division
    // reads the records of every node's number, so they get a valid one.
    for (int v = 0; v < hinod; ++v)
        if (v != ntax && (v < ntax ? tree[v] == 0 : v >= tree[ntax])) isinclu[v] = 0;
    engine_in_search = 1;
    make_nodlist(nodlist);
    build_node_clusters(0);
    engine_in_search = 0;
    fill_wagner_clusters();
    counts.oversize = counts.additions = 0;
    if (counts.placements_free) anchor_clusters(tree, counts);
    for (int k = 0; k < numclusters; ++k)
        if (is_oversized(nodzin[k])) ++counts.oversize;
}

namespace {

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

// Pastes t above node and keeps the clusters up to date: the two new nodes join the smaller
// of the clusters around the branch, and the tree is divided again when the clusters have
// grown too far from a division. Returns the cost of the addition.
double paste_into_clusters(int32_t* tree, int t, const best_place& best,
                           cluster_build_state& counts) {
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
    // Where the division decides no placement (the ranked scan of the plain build), it is
    // made again only after half as many taxa as the tree holds, or when half the clusters are
    // oversized: it costs a walk of the whole tree, and looser unions cost less than that.
    const bool seldom = counts.placements_free;
    const int oversized = seldom ? numclusters / 2 : numclusters / 4;
    const int additions =
        seldom ? std::max(4 * clustersize, (tree[ntax] - ntax) / 2) : 4 * clustersize;
    if (full || counts.oversize > oversized || counts.additions > additions) {
        engine_in_search = 1;
        recluster_partial_tree();
        engine_in_search = 0;
        counts.oversize = counts.additions = 0;
        if (counts.placements_free) anchor_clusters(tree, counts);
    }
    return cost;
}

// The ranked scan: the branch chosen is the least in (cost, place in the scan order), the same
// that a scan in that order keeps (a later branch replaces the best only when cheaper), but the
// clusters are visited from the cheapest union up, so that the bound falls at once and the
// members of most clusters are never costed. A branch as cheap as the best takes its place
// only when it comes before it in the scan order; the scan ends once every cluster left has a
// union dearer than the best. The clusters are clusters[0..nd-1], members(c) lists the branches
// of cluster c; before(k, m, node, best_k, best_m, best_node) says whether member m of the k-th
// cluster comes before the best (member best_m of the best_k-th); the first candidate s0,
// costed already, comes first of all when s0_first says so, else last.
template <class Members, class Before>
void scan_clusters_ranked(int t, int s0, best_place& best, bool s0_first, const int32_t* clusters,
                          int nd, cluster_build_state& state, Members members, Before before) {
    auto& left = state.union_costs;
    left.clear();
    branch_set_words = pem[t].set[0];
    for (int k = 0; k < nd; ++k) {
        clip_set_words = clusmat[clusters[k]].uni;
        eval_bound = best.cost;
        ins_cost_fixed_fn();
        if (eval_done) left.emplace_back(eval_cost, k);
    }
    int best_k = -1, best_m = -1;
    auto takes_place = [&](int k, int m, int n) {
        if (eval_cost < best.cost) return true;
        return best.node == s0 ? !s0_first : before(k, m, n, best_k, best_m, best.node);
    };
    clip_set_words = pem[t].set[0];
    for (;;) {
        // The cheapest cluster left; those dearer than the best go for good (the best only
        // gets cheaper).
        size_t keep = 0, least = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i].first > best.cost) continue;
            left[keep] = left[i];
            if (left[keep] < left[least]) least = keep;
            ++keep;
        }
        left.resize(keep);
        if (left.empty()) break;
        const int k = left[least].second;
        left[least] = left.back();
        left.pop_back();
        const node_cluster_rec& r = members(clusters[k]);
        for (int m = 0; m < r.n_dest; ++m) {
            const int n = r.members[m];
            eval_bound = best.cost;
            // Two sisters listed side by side are first tested together.
            if (m + 1 < r.n_dest && sis[n] == r.members[m + 1]) {
                if (!both_children_fit(t, n, r.members[m + 1])) {
                    ++m;
                    continue;
                }
            }
            if (n == s0) continue;  // costed first
            if (!branch_fits(t, n) || !takes_place(k, m, n)) continue;
            best = {eval_cost, n};
            best_k = k;
            best_m = m;
        }
    }
    eval_bound = bound_after(best.cost);
}

// Whether node a comes before node b in the plain scan (both below s0, neither s0): forward,
// breadth first from s0 with left children first; backward, the listed nodes taken from the
// last, each node's left child still before its right.
bool plain_scan_before(int a, int b, bool forward) {
    const int32_t* anc = engine_tree;
    auto depth = [anc](int v) {
        int d = 0;
        for (; v != ntax; v = anc[v]) ++d;
        return d;
    };
    const int da = depth(a), db = depth(b);
    if (da != db) return forward ? da < db : da > db;
    const bool sisters = anc[a] == anc[b];
    int x = a, y = b;
    while (anc[x] != anc[y]) {
        x = anc[x];
        y = anc[y];
    }
    const bool left_first = lef[anc[x]] == x;
    return forward || sisters ? left_first : !left_first;
}

// Adds taxon ladd[i] by the cluster scan; returns its cost.
double add_taxon_clusters(int32_t* tree, int i, cluster_build_state& counts) {
    const int t = ladd[i];
    eval_bound = NO_COST;
    tree[t] = tree[ntax];  // the paste makes the next free node t's parent
    neg_constraint_add_taxon(t);
    const int s0 = sis[0];
    best_place best = first_candidate(t, s0);
    if (wagner_ranked_taxa > 0 && ranked_scan_applies()) {
        // The order of the present scan: clusters as listed, members as listed; s0 first.
        const int nd = destination_clusters(s0);
        scan_clusters_ranked(t, s0, best, true, deslist, nd, counts, destination_members,
                             [](int k, int m, int, int best_k, int best_m, int) {
                                 return k < best_k || (k == best_k && m < best_m);
                             });
    } else if (eval_bound >= 0) {
        scan_clusters(t, s0, best);
    }
    return paste_into_clusters(tree, t, best, counts);
}

}  // namespace

bool wagner_build::ranked_scan_applies() {
    return !have_unpacked && !dovodu && !num_cont && !actlandnc && !use_constraints &&
           inappnucs == 0;
}

double wagner_build::add_taxon_ranked(int32_t* tree, int i, cluster_build_state& state) {
    const int t = ladd[i];
    eval_bound = NO_COST;
    tree[t] = tree[ntax];  // the paste makes the next free node t's parent
    const int s0 = first_branch_of(t);  // sis[0] without constraints
    best_place best = first_candidate(t, s0);
    // The plain scan goes forward with s0 first, or backward with s0 last.
    const bool forward = std::rand() % 2 == 0;
    // Every cluster of the tree but terminal 0's holds branches; each lists its members from
    // the top, found from a node of it.
    const auto& anchors = state.anchored_clusters;
    auto members = [&state](int c) -> const node_cluster_rec& {
        node_cluster_rec& r = clusmat[c];
        int top = state.anchor[c];
        while (tree_parent_in(top, c)) top = engine_tree[top];
        r.dest_top = top;
        list_destination_members(c);
        return r;
    };
    scan_clusters_ranked(t, s0, best, forward, anchors.data(), static_cast<int>(anchors.size()),
                         state, members, [forward](int, int, int n, int, int, int best_node) {
                             return plain_scan_before(n, best_node, forward);
                         });
    return paste_into_clusters(tree, t, best, state);
}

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
    cluster_build_state counts;
    int no_visits = 0;
    bool stopped = false;
    for (int i = 3; i < ntax; ++i) {
        if (report_build_progress(i)) {
            stopped = true;
            break;
        }
        if (i == division) divide_wagner_tree(tree, counts);
        if (i < division)
            score += add_taxon(tree, i, false, no_visits, 0);
        else
            score += add_taxon_clusters(tree, i, counts);
    }

    undo_first_taxon(tree, r, stopped);
    wagner_score = stopped ? 1e10 : score;
    wagner_percentage = 0;
    engine_in_search = was_in_search;
}

}  // namespace zem
