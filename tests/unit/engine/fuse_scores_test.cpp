// Scores for fusing and rebuilding. Plan: prepare_fuse_steps gives tree_score's score under
// every weighting (implied and extended implied included), the node sizes, the root's record
// of linear steps, and with copy set every node's branch values equal to its down-pass values
// (without it the final pass's values stay); fuse_reroot_check leaves a tree alone for t = 0,
// re-roots it at another position with the data exchanged so that it scores the same, twice
// gives tree and data back, and refuses asymmetric costs (even for t = 0) and constraints;
// score_tree_htu_order gives a pruned tree the sets of a fresh score and empties the nodes it
// leaves out, also on data with only Sankoff or continuous characters.
#include "engine/landmark_pass_state.h"
#include "engine/search_trees.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "interp/arena.h"
#include "packed_score_support.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <cstring>

using namespace zem;

namespace {

class FuseScores : public test::PackedScoreBase {
protected:
    void TearDown() override {
        use_constraints = 0;
        PackedScoreBase::TearDown();
    }
    // Reads the matrix (implied weighting with concavity k when k > 0, extended with the
    // settings given), packs it and returns `count` random trees in packed numbering; the
    // fusing records pointed at the first buffer set.
    std::vector<test::tree_vec> prepare(const char* matrix, double k, int count,
                                        test::weighting w = test::weighting::implied,
                                        const char* xvodu = nullptr) {
        EXPECT_EQ(read_oracle(matrix, k), "");
        set_weights(w);
        if (xvodu) {
            bool ok;
            std::string printed = test::run_commands(xvodu, &ok);
            EXPECT_TRUE(ok) << printed;
        }
        std::mt19937 rng(17);
        std::vector<test::tree_vec> trees;
        for (int i = 0; i < count; ++i) trees.push_back(random_tree(rng));
        EXPECT_EQ(pack_for_search(), "");
        for (test::tree_vec& t : trees) t = packed(t);
        fuse_steps = fuse_steps_a;
        fuse_indsteps = fuse_indsteps_a;
        contfuse_steps = contfuse_steps_a;
        contfuse_indsteps = contfuse_indsteps_a;
        return trees;
    }
    // Every node's packed data as numbers: sets [0], [3]; Sankoff rows [0], [2]; intervals
    // [0], [2] (terminals and internal nodes alike).
    static std::vector<int64_t> node_values(int v, int s0, int s3, int r0, int r2) {
        std::vector<int64_t> x;
        for (int s : {s0, s3})
            for (int w = 0; w < char_cells; ++w) x.push_back(pem[v].set[s][w]);
        for (int k = 0; k < num_sankoff_chars; ++k)
            for (int r : {r0, r2})
                for (int j = 0; j < sankoff_states(k); ++j) x.push_back(wkcostmat[v].row[r][k][j]);
        for (int j = 0; j < num_cont; ++j)
            for (int s : {r0, r2}) x.push_back(contmat[v].set[s][j]);
        return x;
    }
    static int sankoff_states(int k) { return indcc[sankoff_slot_at(k, belowsan, ncsan16)].states; }
    // The observed data of a terminal, as pointers.
    static std::vector<const void*> terminal_data(int t) {
        std::vector<const void*> p{pem[t].set[0]};
        if (num_sankoff_chars) p.push_back(wkcostmat[t].row[0]);
        if (num_cont) p.push_back(contmat[t].set[0]);
        return p;
    }
};

TEST_F(FuseScores, PrepareFuseStepsScoresAsTreeScore) {
    struct run {
        const char* matrix;
        double k;
        test::weighting w;
        const char* xvodu;
    };
    const char* xiw = "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 1 4; xvodu ( 0.5 / 6;";
    for (const run& r : {run{"asher_nonadditive", 0, test::weighting::equal, nullptr},
                         run{"asher_nonadditive", 0, test::weighting::classes, nullptr},
                         run{"asher_wide_cells", 0, test::weighting::individual, nullptr},
                         run{"zilla_nonadditive", 6.5, test::weighting::implied, nullptr},
                         run{"oleary_sankoff", 0, test::weighting::implied, nullptr},
                         run{"oleary_sankoff", 4, test::weighting::implied, nullptr},
                         run{"dikow_asymmetric", 0, test::weighting::implied, nullptr},
                         run{"mixed_continuous", 0, test::weighting::implied, nullptr},
                         run{"mixed_continuous", 3, test::weighting::implied, nullptr},
                         run{"asher_additive", 3, test::weighting::implied, xiw},
                         run{"dikow_cstree", 5, test::weighting::implied, xiw}}) {
        SCOPED_TRACE(std::string(r.matrix) + " k " + std::to_string(r.k));
        std::vector<test::tree_vec> trees = prepare(r.matrix, r.k, 3, r.w, r.xvodu);
        std::vector<int32_t> sizes(static_cast<size_t>(hinod), -1);
        for (test::tree_vec& t : trees) {
            const double expected = tree_score(t.data(), 1);
            EXPECT_NEAR(prepare_fuse_steps(t.data(), 0, sizes.data()), expected, 1e-9);
            for (int v = ntax; v < hinod; ++v) {
                EXPECT_EQ(sizes[static_cast<size_t>(v)], tnodsize[v]);
            }
            EXPECT_EQ(sizes[static_cast<size_t>(ntax)], ntax);
            if (!dovodu && !true_num_cont) {
                EXPECT_EQ(fuse_steps[ntax] + step_lag, static_cast<int64_t>(expected));
            }
        }
        release_packing();
        wipe_data();
    }
}

TEST_F(FuseScores, CopyMakesBranchValuesTheDownPassValues) {
    for (const char* m : {"mixed_continuous", "oleary_sankoff"}) {
        SCOPED_TRACE(m);
        std::vector<test::tree_vec> trees = prepare(m, 0, 1);
        std::vector<int32_t> sizes(static_cast<size_t>(hinod));
        tree_score(trees[0].data(), 3);
        std::vector<std::vector<int64_t>> final_values;
        for (int v = 0; v < hinod; ++v) final_values.push_back(node_values(v, 3, 3, 2, 2));
        prepare_fuse_steps(trees[0].data(), 0, sizes.data());
        for (int v = 0; v < hinod; ++v) {
            EXPECT_EQ(node_values(v, 3, 3, 2, 2), final_values[static_cast<size_t>(v)]);
        }
        prepare_fuse_steps(trees[0].data(), 1, sizes.data());
        for (int v = 0; v < hinod; ++v) {
            EXPECT_EQ(node_values(v, 3, 3, 2, 2), node_values(v, 0, 0, 0, 0));
        }
        release_packing();
        wipe_data();
    }
}

TEST_F(FuseScores, RerootingAtATaxonKeepsTheScoreAndTwiceGivesAllBack) {
    std::vector<test::tree_vec> trees = prepare("mixed_continuous", 0, 2);
    const double before = tree_score(trees[0].data(), 1);
    // t = 0 changes nothing.
    test::tree_vec t = trees[0];
    fuse_reroot_check(0, t.data());
    EXPECT_EQ(t, trees[0]);
    const std::vector<const void*> zero = terminal_data(0);
    for (int pos : {1, 5, ntax - 1}) {
        SCOPED_TRACE(pos);
        const std::vector<const void*> at = terminal_data(pos);
        fuse_reroot_check(pos, t.data());
        EXPECT_NE(t, trees[0]);
        EXPECT_EQ(t[0], ntax);
        EXPECT_EQ(terminal_data(0), at);
        EXPECT_EQ(terminal_data(pos), zero);
        EXPECT_NEAR(tree_score(t.data(), 1), before, 1e-9);
        fuse_reroot_check(pos, t.data());
        EXPECT_EQ(t, trees[0]);
        EXPECT_EQ(terminal_data(0), zero);
    }
    // Two trees of a pair at one position: the data go back, each tree re-rooted.
    test::tree_vec a = trees[0], b = trees[1];
    fuse_reroot_check(3, a.data());
    fuse_reroot_check(3, b.data());
    EXPECT_EQ(terminal_data(0), zero);
    // Without the exchange only the tree changes.
    test::tree_vec c = trees[0];
    fuse_reroot_check(3, c.data(), 0);
    EXPECT_EQ(c, a);
    EXPECT_EQ(terminal_data(0), zero);
}

TEST_F(FuseScores, RerootingRefusesAsymmetricCostsAndConstraints) {
    std::vector<test::tree_vec> trees = prepare("dikow_asymmetric", 0, 1);
    test::tree_vec t = trees[0];
    auto refusal = [&](int pos) {
        std::string m = failure([&] { fuse_reroot_check(pos, t.data()); });
        while (!m.empty() && m.back() == ' ') m.pop_back();
        return m;
    };
    for (int pos : {0, 2})
        EXPECT_EQ(refusal(pos),
                  "Sorry, cannot try different rerootings for fuses with Sankoff asymmetric costs");
    EXPECT_EQ(t, trees[0]);
    release_packing();
    wipe_data();
    trees = prepare("asher_nonadditive", 0, 1);
    t = trees[0];
    use_constraints = 1;
    EXPECT_EQ(refusal(0), "Sorry, cannot try different rerootings for fuses with constraints");
}

TEST_F(FuseScores, HtuOrderGivesAPrunedTreeFreshSetsAndEmptiesTheRest) {
    for (const char* m :
         {"zilla_nonadditive", "oleary_sankoff", "continuous", "mixed_continuous"}) {
        SCOPED_TRACE(m);
        std::vector<test::tree_vec> trees = prepare(m, 0, 1);
        if (std::string(m) != "zilla_nonadditive" && std::string(m) != "mixed_continuous") {
            ASSERT_EQ(nc8, 0);
        }
        // Taxa 2, 5 and 7 clipped: each leaves with its parent, its sister takes the parent's
        // place.
        test::tree_vec t = trees[0];
        for (int x : {2, 5, 7}) {
            const int p = t[static_cast<size_t>(x)];
            int s = -1;
            for (int v = 0; v < hinod; ++v)
                if (v != x && v != ntax && t[static_cast<size_t>(v)] == p) s = v;
            t[static_cast<size_t>(s)] = t[static_cast<size_t>(p)];
            t[static_cast<size_t>(p)] = 0;
            t[static_cast<size_t>(x)] = 0;
        }
        // The fresh score: internal nodes by mode 2, present terminals' branch sets after.
        tree_score(t.data(), 2);
        std::vector<int> present;
        for (int v = 0; v < ntax; ++v)
            if (t[static_cast<size_t>(v)]) present.push_back(v);
        for (int v : present) {
            if (nc8) finalpass_node(v);
            if (have_unpacked) finalpass_node_wide(v);
        }
        std::vector<std::vector<int64_t>> fresh;
        for (int v = 0; v < hinod; ++v)
            fresh.push_back(t[static_cast<size_t>(v)] ? node_values(v, 0, 3, 0, 2)
                                                      : std::vector<int64_t>{});
        std::vector<std::vector<int64_t>> finals;
        for (int v = ntax; v < hinod; ++v)
            finals.push_back(t[static_cast<size_t>(v)] ? node_values(v, 1, 1, 1, 1)
                                                       : std::vector<int64_t>{});
        // Other values everywhere, then the passes in the order of htulist: the pruned tree's
        // internal nodes in preorder, the unused ones after them.
        tree_score(trees[0].data(), 3);
        anc_to_lrs(t.data());
        const int n = make_nodlist(nodlist);
        for (int i = 0; i < n; ++i) htulist[i] = nodlist[i];
        int k = n;
        for (int v = ntax + 1; v < hinod; ++v)
            if (!t[static_cast<size_t>(v)]) {
                lef[v] = rig[v] = 0;
                htulist[k++] = v;
            }
        ASSERT_EQ(k, ntax - 1);
        score_tree_htu_order(t.data());
        for (int v = 0; v < hinod; ++v) {
            if (t[static_cast<size_t>(v)] == 0) continue;
            EXPECT_EQ(node_values(v, 0, 3, 0, 2), fresh[static_cast<size_t>(v)]) << v;
            if (v >= ntax) {
                EXPECT_EQ(node_values(v, 1, 1, 1, 1), finals[static_cast<size_t>(v - ntax)]);
            }
        }
        for (int v = ntax + 1; v < hinod; ++v) {
            if (t[static_cast<size_t>(v)]) continue;
            for (int s : {0, 1})
                for (int w = 0; w < char_cells; ++w) {
                    EXPECT_EQ(pem[v].set[s][w], 0u);
                }
            for (int kk = 0; kk < num_sankoff_chars; ++kk)
                for (int r : {0, 1})
                    for (int j = 0; j < sankoff_states(kk); ++j)
                        EXPECT_EQ(wkcostmat[v].row[r][kk][j], -1);
            for (int j = 0; j < num_cont; ++j)
                for (int s : {0, 1}) EXPECT_EQ(contmat[v].set[s][j], 0u);
        }
        release_packing();
        wipe_data();
    }
}

// Landmark characters: the internal positions of the pruned tree, from which the re-added
// taxa are placed, are those of the pruned tree (its absent nodes, pointing at themselves for
// the moment, add nothing), not those of the tree before the clip; under implied weighting the
// pruned tree's shorter lengths leave the points' minima alone.
TEST_F(FuseScores, HtuOrderPlacesTheLandmarksOfThePrunedTree) {
    for (const char* weighting : {"vodu]; ", "vodu=; "}) {
        SCOPED_TRACE(weighting);
        bool ok;
        std::string out = test::run_commands(std::string(weighting) + "proc " + test::repo_dir() +
                                                 "/tests/data/lm_apes12.dat; lmark threads 0;",
                                             &ok);
        ASSERT_TRUE(ok) << out;
        std::mt19937 rng(11);
        test::tree_vec whole = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        whole = packed(whole);
        auto lengths = [] {
            double sum = 0;
            for (int c = 0; c < nc; ++c)
                if (charcodes[c].type == 16 && charcodes[c].active) sum += charcodes[c].real_steps;
            return sum;
        };
        tree_score(whole.data(), 1);
        const double before = lengths();
        std::vector<double> minima;
        for (int p = 0; p < totpoints; ++p) minima.push_back(landlist[p].minimum);
        // Half the terminals clipped with their parents; their sisters take the parents' places.
        test::tree_vec t = whole;
        for (int x : {3, 8, 5, 10, 6, 2}) {
            const int p = t[static_cast<size_t>(x)];
            int s = -1;
            for (int v = 0; v < hinod; ++v)
                if (v != x && v != ntax && t[static_cast<size_t>(v)] == p) s = v;
            t[static_cast<size_t>(s)] = t[static_cast<size_t>(p)];
            t[static_cast<size_t>(p)] = 0;
            t[static_cast<size_t>(x)] = 0;
        }
        anc_to_lrs(t.data());
        const int n = make_nodlist(nodlist);
        for (int i = 0; i < n; ++i) htulist[i] = nodlist[i];
        int k = n;
        for (int v = ntax + 1; v < hinod; ++v)
            if (!t[static_cast<size_t>(v)]) {
                lef[v] = rig[v] = 0;
                htulist[k++] = v;
            }
        const test::tree_vec kept = t;
        score_tree_htu_order(t.data());
        EXPECT_EQ(t, kept);
        const double pruned = lengths();
        EXPECT_LT(pruned, before);
        for (int p = 0; p < totpoints; ++p) EXPECT_EQ(landlist[p].minimum, minima[p]) << p;
        release_packing();
        wipe_data();
    }
}

}  // namespace
