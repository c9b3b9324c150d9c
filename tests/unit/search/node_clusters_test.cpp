// Node clusters: the division of hand-worked trees (a subtree of the right size becoming its
// own cluster, a large one split, the smallest cluster size), the bounds on random trees, the
// member lists of a clip, the restore after a clip, and a re-clustering that must agree with
// a full build of the moved tree.
#include "packed_tree_data.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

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
