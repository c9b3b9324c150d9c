// The tree operations of moved landmark trees: re-rooting a clade on an inner branch (a path
// of several nodes turned round, and the cases that change nothing) and joining a clade into
// a branch or onto the root's branch of terminal 0), and the node numbers of a moved tree
// against the working tree's own move primitives.
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "landmarks/search/lmsearch.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>

namespace zem {
namespace {

// Five terminals, root 5; the tree (0,(1,(2,(3,4)))) on nodes 6, 7, 8, with its child arrays.
class LmTrees : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {lef, rig, sis};
        saved_ntax_ = ntax;
        ntax = 5;
        l_.assign(9, -1), r_.assign(9, -1), s_.assign(9, -1);
        lef = l_.data(), rig = r_.data(), sis = s_.data();
        anc_ = {6, 6, 7, 8, 8, 9, 5, 6, 7};
        kids(5, 0, 6), kids(6, 1, 7), kids(7, 2, 8), kids(8, 3, 4);
    }
    void TearDown() override {
        lef = saved_[0], rig = saved_[1], sis = saved_[2];
        ntax = saved_ntax_;
    }
    void kids(int n, int a, int b) { lef[n] = a, rig[n] = b, sis[a] = b, sis[b] = a; }
    void expect_kids(int n, int a, int b) {
        EXPECT_EQ(lef[n], a) << n;
        EXPECT_EQ(rig[n], b) << n;
        EXPECT_EQ(sis[a], b) << n;
        EXPECT_EQ(sis[b], a) << n;
        EXPECT_EQ(anc_[a], n) << a;
        EXPECT_EQ(anc_[b], n) << b;
    }
    std::vector<int32_t> l_, r_, s_, anc_;
    std::vector<int32_t*> saved_;
    int saved_ntax_ = 0;
};

TEST_F(LmTrees, RerootTurnsThePathRound) {
    // The clade of 6, (1,(2,(3,4))), re-rooted on the branch above 3: (3,(4,(2,1))).
    lm_reroot_clade(3, 6, anc_.data());
    expect_kids(6, 3, 8);
    expect_kids(8, 4, 7);
    expect_kids(7, 2, 1);
    // Re-rooted on the branch above 2 from there: (2,(1,(4,3))) with the same node numbers.
    lm_reroot_clade(2, 6, anc_.data());
    expect_kids(6, 2, 7);
    expect_kids(7, 1, 8);
    expect_kids(8, 4, 3);
}

TEST_F(LmTrees, RerootThatChangesNothing) {
    std::vector<int32_t> before = anc_, lb = l_, rb = r_;
    lm_reroot_clade(6, 6, anc_.data());  // x is y
    lm_reroot_clade(7, 6, anc_.data());  // x's parent is y
    lm_reroot_clade(4, 3, anc_.data());  // y a terminal
    EXPECT_EQ(anc_, before);
    EXPECT_EQ(l_, lb);
    EXPECT_EQ(r_, rb);
}

TEST_F(LmTrees, JoinIntoABranchAndOntoTheRoot) {
    // Terminal 3 clipped with its parent 8: node 7 keeps 2 and 4.
    kids(7, 2, 4);
    anc_[4] = 7;
    lm_join_clade(3, 1, anc_.data());
    expect_kids(8, 1, 3);
    expect_kids(6, 7, 8);
    EXPECT_EQ(anc_[8], 6);
    // Destination 0: the root holds terminal 0 and the clade only.
    lm_join_clade(3, 0, anc_.data());
    expect_kids(5, 0, 3);
}

// The exact rescoring of a candidate builds the moved tree on copies with lm_reroot_clade and
// lm_join_clade; the swapper then makes the move it takes with reroot_clipped and paste_node.
// The landmark support marks of the candidate are kept by node number for the tree the swapper
// stores, so both must give every node the same place: the same parent for every node, the
// same pair of children for every internal node.
TEST(LmTreesNumbering, MovedTreesNumberTheirNodesAsTheWorkingTreesMoves) {
    const int n = 11, nodes = 2 * n - 1, root = n;
    // The globals the primitives work on, put back however the test ends.
    struct kept_globals {
        int ntax_ = ntax, hinod_ = hinod;
        int32_t *lef_ = lef, *rig_ = rig, *sis_ = sis, *tree_ = engine_tree;
        ~kept_globals() {
            lef = lef_, rig = rig_, sis = sis_, engine_tree = tree_;
            ntax = ntax_;
            hinod = hinod_;
        }
    } kept;
    std::vector<int32_t> al(nodes), ar(nodes), as(nodes), aa(nodes);
    std::vector<int32_t> bl(nodes), br(nodes), bs(nodes), ba(nodes);
    ntax = n;
    hinod = nodes;
    std::mt19937 rng(60);
    auto pick = [&rng](const std::vector<int>& v) { return v[rng() % v.size()]; };
    // The nodes below v (v included).
    auto below = [&](int v) {
        std::vector<int> out{v};
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] >= n) out.push_back(lef[out[i]]), out.push_back(rig[out[i]]);
        return out;
    };
    int moves = 0, rerooted = 0;
    for (int round = 0; round < 1000; ++round) {
        // A random tree by addition: terminal 0 and node n+1 under the root.
        std::vector<int32_t> anc(nodes, 0);
        anc[0] = anc[n + 1] = root;
        anc[1] = anc[2] = n + 1;
        anc[root] = nodes;
        for (int t = 3; t < n; ++t) {
            std::vector<int> branches;
            for (int v = 1; v < nodes; ++v)
                if (v != root && anc[v] != 0 && (v < t || (v > n && v < n + t - 1)))
                    branches.push_back(v);
            const int b = pick(branches), u = n + t - 1;
            anc[u] = anc[b];
            anc[b] = u;
            anc[t] = u;
        }
        lef = al.data(), rig = ar.data(), sis = as.data(), engine_tree = aa.data();
        std::copy(anc.begin(), anc.end(), aa.begin());
        std::fill(al.begin(), al.end(), -1);
        for (int v = 0; v < nodes; ++v) {
            if (v == root) continue;
            const int p = anc[v];
            if (al[p] < 0) {
                al[p] = v;
            } else {
                ar[p] = v;
                as[v] = al[p];
                as[al[p]] = v;
            }
        }
        // A clip whose parent is not the root, a rerooting of its clade and a destination.
        // Every other round an inner clade, whose rerootings turn paths round.
        std::vector<int> clips;
        for (int v = 1; v < nodes; ++v)
            if (v != root && anc[v] != root && (round % 2 == 0 || v > n)) clips.push_back(v);
        const int x = pick(clips);
        const int s = sis[x];
        clip_node(x);
        std::vector<int> reroots{x < n ? x : lef[x]};
        if (x >= n)
            for (int v : below(x))
                if (v != x) reroots.push_back(v);
        std::vector<int> dests;
        for (int v : below(rig[root]))
            if (v != 0) dests.push_back(v);
        if (dests.empty()) continue;
        const int r = pick(reroots), d = pick(dests);
        const bool turns = x >= n && aa[r] != x;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(x) + "(" +
                     std::to_string(r) + ") -> " + std::to_string(d) + ", sister " +
                     std::to_string(s));
        bl = al, br = ar, bs = as, ba = aa;
        reroot_clipped(r, x);
        paste_node(x, d);
        lef = bl.data(), rig = br.data(), sis = bs.data();
        lm_reroot_clade(r, x, ba.data());
        lm_join_clade(x, d, ba.data());
        for (int v = 0; v < nodes; ++v) {
            if (v == root) continue;
            ASSERT_EQ(ba[v], aa[v]) << "parent of " << v;
            if (v < n) continue;
            ASSERT_EQ(std::minmax(bl[v], br[v]), std::minmax(al[v], ar[v])) << "children of " << v;
        }
        ++moves;
        if (turns) ++rerooted;
    }
    EXPECT_GT(moves, 800);
    EXPECT_GT(rerooted, 100);
}

}  // namespace
}  // namespace zem
