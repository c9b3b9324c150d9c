// Node clusters: the division of hand-worked trees (a subtree of the right size becoming its
// own cluster, a large one split, the smallest cluster size), the bounds on random trees, the
// member lists of a clip, the restore after a clip, and a re-clustering that must agree with
// a full build of the moved tree; the member lists under a tree constraint (with and without
// floating taxa) on hand-worked trees and against the moves themselves on random trees, and
// the choice of the variant.
#include "packed_tree_data.h"
#include "engine/evaluators.h"
#include "search/constraint_state.h"
#include "search/working_tree.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace zem;
using test::packed_tree_data;
using test::parse_tree;
using V = std::vector<int32_t>;

namespace {

std::map<int, int> cluster_sizes() {
    std::map<int, int> size;
    for (int v = 0; v < hinod; ++v)
        if (v != ntax) ++size[isinclu[v]];
    return size;
}

// Every node below v (v included).
std::set<int> subtree(int v) {
    std::set<int> s{v};
    if (v >= ntax) {
        for (int c : subtree(lef[v])) s.insert(c);
        for (int c : subtree(rig[v])) s.insert(c);
    }
    return s;
}

// Branch sets of the final pass added into the clusters, as the tree score does.
void fill_from_branch_sets() {
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        node_cluster_rec& r = clusmat[isinclu[v]];
        for (int w = 0; w < char_cells; ++w) {
            r.uni_saved[w] = r.uni[w] |= pem[v].set[3][w];
            if (ands_in_use) r.inter_saved[w] = r.inter[w] &= pem[v].set[3][w];
        }
    }
}

void random_branch_sets(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int v = 0; v < hinod; ++v) {
        for (int w = 0; w < char_cells; ++w) pem[v].set[3][w] = rng() & rng();
        onlymissmat[v][0] = rng() & 3u;
    }
}

}  // namespace

// 12 taxa: root (0, A), A = (B, C), B of 8 taxa (15 nodes), C = ((9 10) 11) of 5 nodes.
TEST(NodeClusters, SubtreeOfTheRightSizeBecomesItsOwnCluster) {
    packed_tree_data d(12);
    d.alloc_clusters(10, 20);  // small 3, largest cluster 17 nodes
    V tree = parse_tree("(0 ((((1 2)(3 4))((5 6)(7 8)))((9 10) 11)))");
    d.load(tree);
    build_node_clusters(0);
    int a = tree[1];
    while (tree[a] != nt) a = tree[a];
    int c = tree[11];
    EXPECT_EQ(numclusters, 3);
    EXPECT_EQ(isinclu[0], 2);
    EXPECT_EQ(isinclu[ntax], 3);
    for (int v : subtree(c)) EXPECT_EQ(isinclu[v], 1) << v;
    EXPECT_EQ(isinclu[a], 0);
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(isinclu[t], 0) << t;
    EXPECT_EQ(cluster_sizes(), (std::map<int, int>{{0, 16}, {1, 5}, {2, 1}}));
    for (int v = 0; v < hinod; ++v) EXPECT_EQ(buf_isinclu[v], isinclu[v]);
}

// With clustersize 3 (largest cluster 10 nodes) the same 8-taxon subtree is split: its root
// and one half form the first cluster, the other half is queued and starts the second.
TEST(NodeClusters, LargeSubtreeIsSplitAtItsRoot) {
    packed_tree_data d(9);
    d.alloc_clusters(3, 20);
    V tree = parse_tree("(0 (((1 2)(3 4))((5 6)(7 8))))");
    d.load(tree);
    build_node_clusters(0);
    EXPECT_EQ(numclusters, 3);
    EXPECT_EQ(isinclu[0], 2);
    std::map<int, int> sizes = cluster_sizes();
    EXPECT_EQ(sizes[0], 8);
    EXPECT_EQ(sizes[1], 7);
    EXPECT_EQ(sizes[2], 1);
    // The halves are whole clusters.
    for (int half : {lef[sis[0]], rig[sis[0]]})
        for (int v : subtree(half)) EXPECT_EQ(isinclu[v], isinclu[half]);
}

TEST(NodeClusters, FourTaxaWithSmallestClusterSize) {
    packed_tree_data d(4);
    d.alloc_clusters(3, 15);
    d.load(parse_tree("(0 (1 (2 3)))"));
    build_node_clusters(0);
    EXPECT_EQ(numclusters, 2);
    EXPECT_EQ(isinclu[0], 1);
    EXPECT_EQ(isinclu[ntax], 2);
    EXPECT_EQ(cluster_sizes(), (std::map<int, int>{{0, 5}, {1, 1}}));
}

// Random binary trees: every cluster holds at most clustersize + 7 nodes, every node other
// than the root belongs to one, terminal 0 alone to the last.
TEST(NodeClusters, BoundsOnRandomTrees) {
    for (int size : {3, 8, 15}) {
        packed_tree_data d(60);
        d.alloc_clusters(size, 200);
        test::tree_maker maker(size * 7u + 1);
        for (int rep = 0; rep < 30; ++rep) {
            V tree = maker.make(0, 0);
            reroot_anc(tree.data(), 0, nt);
            d.load(tree);
            build_node_clusters(0);
            std::map<int, int> sizes = cluster_sizes();
            ASSERT_EQ(static_cast<int>(sizes.size()), numclusters);
            for (auto [k, n] : sizes) {
                EXPECT_GE(k, 0);
                EXPECT_LT(k, numclusters);
                EXPECT_LE(n, size + 7) << "cluster " << k << " size " << size;
            }
            EXPECT_EQ(isinclu[0], numclusters - 1);
            EXPECT_EQ(sizes[numclusters - 1], 1);
            EXPECT_EQ(isinclu[ntax], numclusters);
        }
    }
}

TEST(NodeClusters, TooManyClustersStopsTheCommand) {
    packed_tree_data d(60);
    clustersize = 3;
    maxclustnum = 2;
    test::tree_maker maker(5);
    V tree = maker.make(0, 0);
    reroot_anc(tree.data(), 0, nt);
    d.load(tree);
    std::string text = test::error_of([] { build_node_clusters(0); });
    EXPECT_NE(text.find("Ooops! sorry internal error setting clusters\n--->> Too many clusters! "
                        "(expected 2, have "),
              std::string::npos)
        << text;
}

// Clipping a subtree: the remaining tree's nodes are destination members and the clipped
// subtree's rerooting points, each once, grouped by cluster.
TEST(NodeClusters, MemberListsOfAClip) {
    packed_tree_data d(20);
    d.alloc_clusters(4, 60);
    test::tree_maker maker(11);
    V tree = maker.make(0, 0);
    reroot_anc(tree.data(), 0, nt);
    d.load(tree);
    build_node_clusters(0);
    for (int x = 1; x < hinod; ++x) {
        if (x == ntax || anx[x] == ntax) continue;
        d.load(tree);
        // The clip: x's parent p leaves the tree, x's sister s takes p's place.
        int p = anx[x], s = sis[x], g = anx[p];
        if (lef[g] == p)
            lef[g] = s;
        else
            rig[g] = s;
        int other = lef[g] == s ? rig[g] : lef[g];
        sis[s] = other;
        sis[other] = s;
        anx[s] = g;
        int nr = -1, nd = -1;
        clip_cluster_lists_free(x, s, &nr, &nd);
        // The members a cluster lists when first asked for, in the order of the clusters.
        std::vector<std::vector<int>> asked;
        for (int i = 0; i < nd; ++i) {
            const node_cluster_rec& r = destination_members(deslist[i]);
            asked.emplace_back(r.members, r.members + r.n_dest);
        }
        std::set<int> clipped = subtree(x);
        std::multiset<int> dest, reroot;
        std::set<int> dest_clusters(deslist, deslist + nd), root_clusters(rootlist, rootlist + nr);
        EXPECT_EQ(static_cast<int>(dest_clusters.size()), nd);
        EXPECT_EQ(static_cast<int>(root_clusters.size()), nr);
        for (int k : dest_clusters)
            for (int i = 0; i < clusmat[k].n_dest; ++i) {
                EXPECT_EQ(isinclu[clusmat[k].members[i]], k);
                dest.insert(clusmat[k].members[i]);
            }
        for (int k : root_clusters) {
            EXPECT_EQ(clusmat[k].reroot_members, clusmat[k].members + clusmat[k].n_dest);
            for (int i = 0; i < clusmat[k].n_reroot; ++i)
                reroot.insert(clusmat[k].reroot_members[i]);
        }
        std::multiset<int> want_dest, want_reroot;
        for (int v = 1; v < hinod; ++v) {
            if (v == ntax || v == p) continue;
            if (!clipped.count(v))
                want_dest.insert(v);
            else if (v != x && !(x >= ntax && v == lef[x]))
                want_reroot.insert(v);
        }
        if (x < ntax) want_reroot.insert(x);
        EXPECT_EQ(dest, want_dest) << "clip " << x;
        EXPECT_EQ(reroot, want_reroot) << "clip " << x;
        // The same clusters and members, in the same order, as one walk of the whole
        // remaining tree lists them.
        const int walked = cluster_destination_lists(sis[0]);
        std::vector<std::vector<int>> whole;
        for (int i = 0; i < walked; ++i)
            whole.emplace_back(clusmat[deslist[i]].members,
                               clusmat[deslist[i]].members + clusmat[deslist[i]].n_dest);
        EXPECT_EQ(asked, whole) << "clip " << x;
    }
}

// Widening clusters during a clip and restoring them gives back the saved sets, with and
// without the intersection filter; tight flags come back up over the restored range.
TEST(NodeClusters, RestoreAfterAClipGivesTheSavedSets) {
    for (int ands : {0, 1}) {
        packed_tree_data d(16, 3);
        user_wants_ands = ands;
        d.alloc_clusters(4, 40);
        ands_in_use = ands;
        test::tree_maker maker(3);
        V tree = maker.make(0, 0);
        reroot_anc(tree.data(), 0, nt);
        d.load(tree);
        random_branch_sets(9);
        build_node_clusters(0);
        fill_from_branch_sets();
        for (int k = 0; k < numclusters; k += 2) {
            node_cluster_rec& r = clusmat[k];
            r.uni[1] |= 0xf0f0u;
            r.uni_from = r.uni_to = 1;
            if (ands) {
                r.inter[2] &= 0x0ff0u;
                r.inter_from = r.inter_to = 2;
                r.inter_tight[0] = r.inter_tight[2] = r.uni_tight[1] = 0;
            }
            r.changed = 1;
        }
        restore_cluster_sets();
        for (int k = 0; k < numclusters; ++k) {
            node_cluster_rec& r = clusmat[k];
            EXPECT_EQ(r.changed, 0);
            EXPECT_EQ(r.uni_from, CLUSTER_NO_RANGE);
            for (int w = 0; w < char_cells; ++w) {
                EXPECT_EQ(r.uni[w], r.uni_saved[w]);
                if (ands) {
                    EXPECT_EQ(r.inter[w], r.inter_saved[w]);
                    EXPECT_EQ(r.inter_tight[w], 1);
                    EXPECT_EQ(r.uni_tight[w], 1);
                }
            }
        }
    }
}

// After an accepted move (here: taxon 5's branch moved next to taxon 9), re-clustering must
// leave every cluster holding exactly the union, intersection and only-missing mask of its
// members, as a full build of the new tree does.
TEST(NodeClusters, ReclusteringAgreesWithAFullBuild) {
    for (int ands : {0, 1}) {
        packed_tree_data d(24, 3);
        user_wants_ands = ands;
        d.alloc_clusters(5, 60);
        ands_in_use = ands;
        test::tree_maker maker(21);
        for (int rep = 0; rep < 10; ++rep) {
            V tree = maker.make(0, 0);
            reroot_anc(tree.data(), 0, nt);
            d.load(tree);
            random_branch_sets(40u + rep);
            build_node_clusters(0);
            fill_from_branch_sets();
            // Move: taxon x goes next to taxon y, reusing x's parent.
            int x = 5 + rep, y = 1 + rep % 3;
            if (anx[y] == anx[x] || anx[x] == ntax) continue;
            int p = anx[x], s = sis[x];
            anx[s] = anx[p];
            anx[p] = anx[y];
            anx[y] = p;
            recluster_tree();
            for (int k = 0; k < numclusters; ++k) {
                std::vector<uint32_t> uni(char_cells, 0), inter(char_cells, ~0u);
                uint32_t miss = ~0u;
                for (int v = 0; v < hinod; ++v) {
                    if (v == ntax || isinclu[v] != k) continue;
                    for (int w = 0; w < char_cells; ++w) {
                        uni[w] |= pem[v].set[3][w];
                        inter[w] &= pem[v].set[3][w];
                    }
                    miss &= onlymissmat[v][0];
                }
                node_cluster_rec& r = clusmat[k];
                EXPECT_EQ(r.changed, 0);
                for (int w = 0; w < char_cells; ++w) {
                    EXPECT_EQ(r.uni[w], uni[w]) << "cluster " << k << " word " << w;
                    EXPECT_EQ(r.uni_saved[w], uni[w]);
                    if (ands) {
                        EXPECT_EQ(r.inter[w], inter[w]) << "cluster " << k << " word " << w;
                        EXPECT_EQ(r.inter_saved[w], inter[w]);
                    }
                }
                if (ands) {
                    EXPECT_EQ(r.miss_mask[0], miss) << "cluster " << k;
                }
            }
        }
    }
}

TEST(NodeClusters, OnlyMissingRowsFollowThePath) {
    packed_tree_data d(6);
    V tree = parse_tree("(0 ((1 2)(3 (4 5))))");
    d.load(tree);
    for (int t = 0; t < nt; ++t) onlymissmat[t][0] = 0xffu;
    onlymissmat[4][0] = 0x0fu;
    for (int i = nt - 1; i >= 1; --i) onlymiss_downpass_node(nodlist[i]);
    onlymiss_downpass_node(ntax);
    EXPECT_EQ(onlymissmat[ntax][0], 0x0fu);
    EXPECT_EQ(onlymissmat[tree[1]][0], 0xffu);
    onlymissmat[4][0] = 0x03u;
    onlymiss_update_path(4);
    for (int v = tree[4];; v = tree[v]) {
        EXPECT_EQ(onlymissmat[v][0], 0x03u) << v;
        if (v == ntax) break;
    }
    EXPECT_EQ(onlymissmat[tree[1]][0], 0xffu);
}

// A clip of the whole subtree beside terminal 0 leaves terminal 0 alone at the root: its
// branch set becomes its own set and its cluster takes it, until the clip is restored.
TEST(NodeClusters, TerminalZeroAloneIsRefreshedAndRestored) {
    packed_tree_data d(8, 2);
    d.alloc_clusters(4, 20);
    test::tree_maker maker(8);
    V tree = maker.make(0, 0);
    reroot_anc(tree.data(), 0, nt);
    d.load(tree);
    random_branch_sets(5);
    build_node_clusters(0);
    fill_from_branch_sets();
    pem[0].set[0][0] = 0x5u;
    pem[0].set[0][1] = 0x30u;
    update_cluster_sets();
    node_cluster_rec& r = clusmat[isinclu[0]];
    EXPECT_EQ(pem[0].set[3][0], 0x5u);
    EXPECT_EQ(pem[0].set[3][1], 0x30u);
    EXPECT_EQ(r.uni[0], 0x5u);
    EXPECT_EQ(r.uni[1], 0x30u);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.uni_from, 0);
    EXPECT_EQ(r.uni_to, 1);
    restore_cluster_sets();
    EXPECT_EQ(r.uni[0], r.uni_saved[0]);
    EXPECT_EQ(r.uni[1], r.uni_saved[1]);
}

// ---- Member lists under a tree constraint ----------------------------------------------------

namespace {

// The constraint state of a test, put back when it ends.
struct constraint_scope {
    std::vector<int32_t> fixed, counts;
    constraint_scope() {
        fixed.assign(static_cast<size_t>(hinod) + 1, 0);
        counts.assign(static_cast<size_t>(hinod) + 1, 0);
        nodeisfix = fixed.data();
        engine_tree = anx;
        hardfixpoint = 42;
    }
    // Fixed: the root, the terminals listed, and the internal nodes listed.
    void fix(std::initializer_list<int> nodes) {
        nodeisfix[ntax] = 1;
        for (int v : nodes) nodeisfix[v] = 1;
    }
    // float_nodsize from the floating terminals given: every other terminal counts 1.
    void floating(std::initializer_list<int> taxa) {
        float_nodsize = counts.data();
        for (int t = 0; t < ntax; ++t) counts[t] = 1;
        for (int t : taxa) counts[t] = 0;
        for (int i = ntax - 2; i >= 0; --i) {  // nodlist: parents before children
            int v = nodlist[i];
            counts[v] = counts[lef[v]] + counts[rig[v]];
        }
    }
    ~constraint_scope() {
        nodeisfix = nullptr;
        float_nodsize = nullptr;
        hardconst = constsz = nullptr;
        engine_tree = nullptr;
        hardfixpoint = endfixpoint = -1;
        use_constraints = use_treeconstraints = is_float_constree = 0;
        reassign_clusters = clip_cluster_lists_free;
    }
};

struct lists {
    std::set<int> dest, reroot;
};

// The members the last call left, checked for their grouping: each cluster listed once, each
// member in its own cluster and listed once, rerooting members just after the destinations.
lists collect(int nr, int nd) {
    lists out;
    complete_destination_lists(nd);
    std::set<int> dc(deslist, deslist + nd), rc(rootlist, rootlist + nr);
    EXPECT_EQ(static_cast<int>(dc.size()), nd);
    EXPECT_EQ(static_cast<int>(rc.size()), nr);
    int nd_members = 0, nr_members = 0;
    for (int k : dc)
        for (int i = 0; i < clusmat[k].n_dest; ++i, ++nd_members) {
            EXPECT_EQ(isinclu[clusmat[k].members[i]], k);
            out.dest.insert(clusmat[k].members[i]);
        }
    for (int k : rc) {
        EXPECT_EQ(clusmat[k].reroot_members, clusmat[k].members + clusmat[k].n_dest);
        for (int i = 0; i < clusmat[k].n_reroot; ++i, ++nr_members) {
            EXPECT_EQ(isinclu[clusmat[k].reroot_members[i]], k);
            out.reroot.insert(clusmat[k].reroot_members[i]);
        }
    }
    EXPECT_EQ(static_cast<int>(out.dest.size()), nd_members);
    EXPECT_EQ(static_cast<int>(out.reroot.size()), nr_members);
    return out;
}

// Clips x from the loaded tree (the swappers' primitive) and fills the lists with the variant.
lists clip_lists(const V& tree, int x, reassign_clusters_fn variant) {
    for (int i = 0; i < nodz; ++i) anx[i] = tree[i];
    anc_to_lrs(anx);
    int s = sis[x];
    clip_node(x);
    int nr = -1, nd = -1;
    variant(x, s, &nr, &nd);
    return collect(nr, nd);
}

using S = std::set<int>;

}  // namespace

// Tree (0 ((1 2)((3 4)(5 (6 7))))) in nodes: 9 = (1 2), 10 = (3 4), 11 = (6 7), 12 = (5 11),
// 13 = (10 12), 14 = (9 13), root 8. The constraint fixes group 13 = {3..7} and its subgroup
// 11 = {6 7}. Children in the working form: 9 (2 1), 10 (4 3), 11 (7 6), 12 (11 5), 13 (12 10),
// 14 (13 9).
TEST(NodeClustersConstrained, HardFormKeepsClipsInsideTheirGroup) {
    packed_tree_data d(8);
    d.alloc_clusters(3, 20);
    V tree = parse_tree("(0 ((1 2)((3 4)(5 (6 7)))))");
    d.load(tree);
    build_node_clusters(0);
    constraint_scope c;
    c.fix({0, 1, 2, 3, 4, 5, 6, 7, 11, 13});
    struct row {
        int x;
        S dest, reroot;
    } rows[] = {
        // Parent open: anywhere inside group 13, its own branch too, never inside 11.
        {3, {13, 4, 12, 5, 11}, {3}},
        // Parent fixed (11 = {6 7}): back onto the sister only.
        {6, {7}, {6}},
        // Parent 13 fixed, open sister 10: the sister's branch and below; no rerooting
        // inside the fixed first child 11.
        {12, {10, 4, 3}, {5}},
        // Group 13 itself from under the open 14: the root group beside it, not inside 13.
        {13, {9, 2, 1}, {10, 11, 5, 4, 3}},
        // A clip beside a fixed group at the root: only that group's branch.
        {9, {13}, {1}},
        // The whole subtree beside terminal 0: terminal 0 alone.
        {14, {0}, {9, 2, 1}},
    };
    for (const row& r : rows) {
        lists got = clip_lists(tree, r.x, clip_cluster_lists_hard);
        EXPECT_EQ(got.dest, r.dest) << "clip " << r.x;
        EXPECT_EQ(got.reroot, r.reroot) << "clip " << r.x;
    }
    // Without the marks the same clips open the whole tree (the free form).
    lists free = clip_lists(tree, 12, clip_cluster_lists_free);
    EXPECT_EQ(free.dest, (S{14, 10, 9, 4, 3, 2, 1}));
    EXPECT_EQ(free.reroot, (S{5, 7, 6}));
}

// Tree (0 ((8 9)(1 ((3 4)(5 (2 (6 7))))))) with taxa 1 and 2 floating: 11 = (8 9), 12 = (3 4),
// 13 = (6 7), 14 = (2 13), 15 = (5 14), 16 = (12 15), 17 = (1 16), 18 = (11 17), root 10.
// Non-floating terminals below: 11-14: 2, 15: 3, 16 and 17: 5, 18: 7. Fixed groups: 11, 13 and
// 16 = {3..7}. Children in the working form: 11 (9 8), 12 (4 3), 13 (7 6), 14 (13 2),
// 15 (14 5), 16 (15 12), 17 (16 1), 18 (11 17).
TEST(NodeClustersConstrained, FloatFormWidensOverFloatingTaxa) {
    packed_tree_data d(10);
    d.alloc_clusters(3, 20);
    V tree = parse_tree("(0 ((8 9)(1 ((3 4)(5 (2 (6 7)))))))");
    d.load(tree);
    build_node_clusters(0);
    constraint_scope c;
    c.fix({0, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16});
    c.floating({1, 2});
    ASSERT_EQ(float_nodsize[17], 5);
    ASSERT_EQ(float_nodsize[14], 2);
    struct row {
        int x;
        S dest, reroot, hard_dest, hard_reroot;
    } rows[] = {
        // Parent open: group 16 reaches up to 17, which adds only the floating taxon 1.
        {3, {17, 16, 1, 4, 15, 14, 5, 13, 2}, {3}, {16, 4, 15, 14, 5, 13, 2}, {3}},
        // Parent 13 fixed and the sister's new parent 14 adds only the floating 2: x may go
        // anywhere below 14.
        {6, {14, 7, 2}, {6}, {7}, {6}},
        // Parent 11 fixed, the sister's new parent the root group: the sister only.
        {9, {8}, {9}, {8}, {9}},
        // The fixed first child 13 holds as many non-floating terminals as x = 14: rerooting
        // may enter it.
        {14, {17, 16, 1, 5, 12, 4, 3}, {2, 7, 6}, {16, 5, 12, 4, 3}, {2}},
        // Parent 16 fixed, 17 holds the same non-floating terminals: x returns anywhere in 17.
        {12, {17, 1, 15, 14, 5, 13, 2}, {3}, {15, 14, 5, 13, 2}, {3}},
    };
    for (const row& r : rows) {
        lists got = clip_lists(tree, r.x, clip_cluster_lists_float);
        EXPECT_EQ(got.dest, r.dest) << "clip " << r.x;
        EXPECT_EQ(got.reroot, r.reroot) << "clip " << r.x;
        EXPECT_EQ(hardfixpoint, -1);
        got = clip_lists(tree, r.x, clip_cluster_lists_hard);
        EXPECT_EQ(got.dest, r.hard_dest) << "hard clip " << r.x;
        EXPECT_EQ(got.reroot, r.hard_reroot) << "hard clip " << r.x;
    }
    // In the clipped subtree a fixed node holding fewer non-floating terminals than x lets
    // the walk on only towards its children with as many as itself: with 14 = (13 2) marked
    // fixed, a clip of 17 reroots on 13 but not on 2.
    lists got = clip_lists(tree, 17, clip_cluster_lists_float);
    EXPECT_EQ(got.dest, (S{11}));
    EXPECT_EQ(got.reroot, (S{1, 15, 12, 14, 5, 4, 3, 13, 2}));
    nodeisfix[14] = 1;
    got = clip_lists(tree, 17, clip_cluster_lists_float);
    EXPECT_EQ(got.reroot, (S{1, 15, 12, 14, 5, 4, 3, 13}));
    nodeisfix[14] = 0;
    // A subtree of floating taxa only goes anywhere, as without constraints, and leaves the
    // fixed point alone.
    hardfixpoint = 42;
    got = clip_lists(tree, 1, clip_cluster_lists_float);
    lists free = clip_lists(tree, 1, clip_cluster_lists_free);
    EXPECT_EQ(got.dest, free.dest);
    EXPECT_EQ(got.reroot, free.reroot);
    EXPECT_EQ(got.dest, (S{18, 16, 11, 9, 8, 15, 12, 14, 5, 4, 3, 13, 2, 7, 6}));
    EXPECT_EQ(hardfixpoint, 42);
    // The root clip: terminal 0 alone.
    got = clip_lists(tree, 18, clip_cluster_lists_float);
    EXPECT_EQ(got.dest, (S{0}));
    EXPECT_EQ(got.reroot, (S{17, 16, 1}));
}

// The variant follows the constraints in force; with a tree constraint in use the group sizes
// of the constraint tree are recounted over the packed taxa, the data set's counts kept.
TEST(NodeClustersConstrained, SelectionFollowsTheConstraints) {
    packed_tree_data d(8);
    d.load(parse_tree("(0 (1 (2 (3 (4 (5 (6 7)))))))"));
    constraint_scope c;
    select_cluster_reassign();
    EXPECT_EQ(reassign_clusters, clip_cluster_lists_free);
    use_treeconstraints = 1;
    select_cluster_reassign();
    EXPECT_EQ(reassign_clusters, clip_cluster_lists_hard);
    is_float_constree = 1;
    c.floating({7});
    select_cluster_reassign();
    EXPECT_EQ(reassign_clusters, clip_cluster_lists_float);
    // Constraint ((1 2 3)(4 5) 0 6) with 7 floating: nodes 9 = {1 2 3}, 10 = {4 5}, 11 in use.
    V constraint(16, -1);
    for (int t : {1, 2, 3}) constraint[t] = 9;
    for (int t : {4, 5}) constraint[t] = 10;
    constraint[0] = constraint[6] = constraint[9] = constraint[10] = 8;
    constraint[7] = 0;
    constraint[8] = 11;
    V sizes(16, -5);
    hardconst = constraint.data();
    constsz = sizes.data();
    const int keep_nt = nt, keep_nodz = nodz;
    nt = 12;  // the data set holds more taxa than the search packed
    nodz = 23;
    select_cluster_reassign();
    EXPECT_EQ(sizes[9], -5) << "recounted only with constraints in use";
    use_constraints = 1;
    select_cluster_reassign();
    EXPECT_EQ(nt, 12);
    EXPECT_EQ(nodz, 23);
    nt = keep_nt;
    nodz = keep_nodz;
    EXPECT_EQ(sizes[8], 7);
    EXPECT_EQ(sizes[9], 3);
    EXPECT_EQ(sizes[10], 2);
    EXPECT_EQ(reassign_clusters, clip_cluster_lists_float);
    use_treeconstraints = 0;
    select_cluster_reassign();
    EXPECT_EQ(reassign_clusters, clip_cluster_lists_free);
}

// A cluster whose union alone changed during the last clip (its intersection range empty) is
// brought up to date by the re-clustering with its only-missing mask rebuilt, not left all
// ones (which would stop its tight flags from ever being cleared).
TEST(NodeClusters, ReclusteringRebuildsTheMaskAfterAUnionOnlyChange) {
    packed_tree_data d(16, 3);
    user_wants_ands = 1;
    d.alloc_clusters(4, 40);
    ands_in_use = 1;
    test::tree_maker maker(13);
    V tree = maker.make(0, 0);
    reroot_anc(tree.data(), 0, nt);
    d.load(tree);
    random_branch_sets(77);
    build_node_clusters(0);
    fill_from_branch_sets();
    node_cluster_rec& r = clusmat[0];
    r.uni[1] |= 0x30003u;
    r.uni_from = r.uni_to = 1;
    r.changed = 1;
    recluster_tree();
    uint32_t miss = ~0u, uni1 = 0;
    for (int v = 0; v < hinod; ++v)
        if (v != ntax && isinclu[v] == 0) {
            miss &= onlymissmat[v][0];
            uni1 |= pem[v].set[3][1];
        }
    EXPECT_EQ(r.miss_mask[0], miss);
    EXPECT_EQ(r.uni[1], uni1);
    EXPECT_EQ(r.uni_saved[1], uni1);
    EXPECT_EQ(r.changed, 0);
}

// Sankoff characters after an odd 16-bit Sankoff block sit one slot further on (past the pad
// slot): each cluster keeps a row of the right length for them and the lowest cost per state.
TEST(NodeClusters, SankoffRowsFollowTheSlotsPastThePad) {
    packed_tree_data d(6);
    std::vector<indcc_rec> slots(4);
    slots[0].states = 3;  // Sankoff 16-bit character 0
    slots[1].states = 0;  // pad slot
    slots[1].character = -1;
    slots[2].states = 5;  // Sankoff 32-bit character 1
    indcc_rec* keep_indcc = indcc;
    indcc = slots.data();
    belowsan = 0;
    ncsan16 = 1;
    num_sankoff_chars = 2;
    have_unpacked = 1;
    std::vector<int32_t> costs(static_cast<size_t>(hinod) * 8);
    std::vector<int32_t*> rows(static_cast<size_t>(hinod) * 2);
    std::vector<cost_rows_rec> recs(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v) {
        rows[2 * v] = costs.data() + 8 * v;
        rows[2 * v + 1] = costs.data() + 8 * v + 3;
        for (int s = 0; s < 8; ++s) costs[8 * v + s] = 100 + (v * 7 + s * 3) % 11;
        recs[v].row[2] = rows.data() + 2 * v;
    }
    cost_rows_rec* keep_wk = wkcostmat;
    wkcostmat = recs.data();
    d.alloc_clusters(3, 20);
    d.load(parse_tree("(0 (1 ((2 3)(4 5))))"));
    build_node_clusters(0);
    for (int v = 0; v < hinod; ++v)
        if (v != ntax) cluster_sets_sankoff(v);
    for (int k = 0; k < numclusters; ++k)
        for (int i = 0; i < 2; ++i)
            for (int s = 0; s < (i ? 5 : 3); ++s) {
                int low = SANKOFF_EMPTY_COST;
                for (int v = 0; v < hinod; ++v)
                    if (v != ntax && isinclu[v] == k) low = std::min(low, rows[2 * v + i][s]);
                EXPECT_EQ(clusmat[k].san_low[i][s], low) << k << " " << i << " " << s;
                EXPECT_EQ(clusmat[k].san_low_saved[i][s], low);
            }
    indcc = keep_indcc;
    wkcostmat = keep_wk;
    num_sankoff_chars = ncsan16 = belowsan = have_unpacked = 0;
}

namespace {

// Terminal set of every node of an ancestor vector (at most 64 taxa).
std::vector<uint64_t> terminal_sets(const int32_t* anc) {
    std::vector<uint64_t> sets(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t)
        for (int v = t;; v = anc[v]) {
            sets[v] |= uint64_t{1} << t;
            if (v == ntax) break;
        }
    return sets;
}

// Every group is still a clade of the tree in anx.
bool keeps_groups(const std::vector<uint64_t>& groups) {
    std::vector<uint64_t> now = terminal_sets(anx);
    std::set<uint64_t> clades(now.begin(), now.end());
    for (uint64_t g : groups)
        if (!clades.count(g)) return false;
    return true;
}

}  // namespace

// On random trees with random fixed groups, the hard form lists exactly the moves that keep
// every group a clade: each destination and each rerooting of the free form is made on the
// tree and checked.
TEST(NodeClustersConstrained, HardFormListsExactlyTheMovesThatKeepTheGroups) {
    for (uint32_t seed : {3u, 17u, 29u}) {
        packed_tree_data d(13);
        d.alloc_clusters(4, 60);
        test::tree_maker maker(seed);
        V tree = maker.make(0, 0);
        reroot_anc(tree.data(), 0, nt);
        d.load(tree);
        build_node_clusters(0);
        constraint_scope c;
        std::mt19937 rng(seed);
        c.fix({});
        for (int t = 0; t < ntax; ++t) nodeisfix[t] = 1;
        std::vector<uint64_t> groups;
        std::vector<uint64_t> sets = terminal_sets(anx);
        for (int v = ntax + 1; v < hinod; ++v)
            if (rng() % 3 == 0) {
                nodeisfix[v] = 1;
                groups.push_back(sets[v]);
            }
        for (int x = 1; x < hinod; ++x) {
            if (x == ntax) continue;
            lists free = clip_lists(tree, x, clip_cluster_lists_free);
            lists hard = clip_lists(tree, x, clip_cluster_lists_hard);
            S dest, reroot;
            for (int t : free.dest) {
                for (int i = 0; i < nodz; ++i) anx[i] = tree[i];
                anc_to_lrs(anx);
                clip_node(x);
                paste_node(x, t);
                if (keeps_groups(groups)) dest.insert(t);
            }
            for (int q : free.reroot) {
                for (int i = 0; i < nodz; ++i) anx[i] = tree[i];
                anc_to_lrs(anx);
                const int s = sis[x];
                clip_node(x);
                reroot_clipped(q, x);
                paste_node(x, s);
                if (keeps_groups(groups)) reroot.insert(q);
            }
            EXPECT_EQ(hard.dest, dest) << "seed " << seed << " clip " << x;
            EXPECT_EQ(hard.reroot, reroot) << "seed " << seed << " clip " << x;
        }
    }
}
