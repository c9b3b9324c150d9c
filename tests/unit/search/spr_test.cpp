// SPR swapping on the oracle matrices. Plan: under equal weights, weight classes, implied
// weighting, symmetric and asymmetric step matrices and continuous characters, swapping random
// trees (plain and random clipping order) gives binary trees of every taxon with terminal 0 a
// child of the root, whose full optimization on the unpacked data is the score returned, and
// of which no SPR neighbour (built on the ancestor vector, scored by full optimization) is
// strictly shorter; swapping such a tree again changes nothing and examines exactly one cycle
// of clips with the known count per clip; four taxa; the negative mode keeps suboptimal and
// takes the same moves as mode 0; collecting trees still ends at a local optimum.
#include "engine/packed_score_support.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cmath>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

struct swap_case {
    const char* matrix;
    test::weighting w;
    double k;  // concavity; 0 linear weights
    int trees;
};

const swap_case cases[] = {
    {"asher_nonadditive", test::weighting::equal, 0, 3},
    {"asher_wide_cells", test::weighting::classes, 0, 2},
    {"asher_additive", test::weighting::individual, 0, 2},
    {"asher_nonadditive", test::weighting::implied, 3, 2},
    {"asher_additive", test::weighting::implied, 5, 2},
    {"dikow_cstree", test::weighting::classes, 0, 2},
    {"oleary_sankoff", test::weighting::equal, 0, 2},
    {"oleary_sankoff", test::weighting::implied, 3, 1},
    {"dikow_asymmetric", test::weighting::equal, 0, 2},
    {"dikow_asymmetric", test::weighting::implied, 3, 1},
    {"continuous", test::weighting::equal, 0, 2},
    {"mixed_continuous", test::weighting::equal, 0, 2},
    {"mixed_continuous", test::weighting::implied, 3, 1},
};

// Scores with decimals (implied weights, continuous lengths) are compared with an allowance.
double allowance() { return dovodu ? 1e-9 : num_cont ? 1e-6 : 0.0; }

using test::at_or_below;
using test::spr_neighbours;

// The rearrangements of one cycle of clips over an unchanged tree: 2(n - s) - 3 for every node
// but the root, its children, and the nodes whose grandparent is the root and whose sister is
// a terminal. clips: how many nodes that is.
uint64_t cycle_count(const tree_vec& t, int n, uint64_t* clips = nullptr) {
    const int root = n, nodes = 2 * n - 1;
    uint64_t total = 0;
    if (clips) *clips = 0;
    for (int x = 1; x < nodes; ++x) {
        const int a = t[static_cast<size_t>(x)];
        if (x == root || a == root) continue;
        int s = -1;
        for (int v = 0; v < nodes; ++v)
            if (v != x && v != root && t[static_cast<size_t>(v)] == a) s = v;
        if (t[static_cast<size_t>(a)] == root && s < n) continue;
        int size = 0;
        for (int v = 0; v < n; ++v) size += at_or_below(t, v, x, root);
        total += static_cast<uint64_t>(2 * (n - size) - 3);
        if (clips) ++*clips;
    }
    return total;
}

class SprBase : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        randomize_clipping_sequence = 0;
        suboptimal = relative_suboptimal = 0;
        numrearrangs = bigrearrangs = acceprearrangs = 0;
    }
    void TearDown() override {
        randomize_clipping_sequence = 0;
        suboptimal = relative_suboptimal = 0;
        PackedScoreBase::TearDown();
    }
    // Swaps the tree; "" when the swap completed, else the message it ended with.
    static std::string swap(tree_vec& t, int mode, double* score) {
        return failure([&] { *score = spr_swap(t.data(), 0, mode); });
    }
    // Binary, every node reaching the root, terminal 0 a child of the root.
    static void expect_shape(const tree_vec& t) {
        EXPECT_EQ(t[0], ntax);
        std::vector<int> children(static_cast<size_t>(hinod), 0);
        for (int v = 0; v < hinod; ++v) {
            if (v == ntax) continue;
            const int a = t[static_cast<size_t>(v)];
            ASSERT_GE(a, ntax) << v;
            ASSERT_LT(a, hinod) << v;
            ++children[static_cast<size_t>(a)];
            int steps = 0;
            for (int u = v; u != ntax && steps < hinod; u = t[static_cast<size_t>(u)]) ++steps;
            ASSERT_LT(steps, hinod) << "node " << v << " does not reach the root";
        }
        for (int v = ntax; v < hinod; ++v) EXPECT_EQ(children[static_cast<size_t>(v)], 2) << v;
    }
    // Full optimization of the swapped trees and of all their SPR neighbours (the packing is
    // released first; packed and data numbering agree, the outgroup being taxon 0).
    // With starts given, each start (unswapped) must have a shorter neighbour: the check can
    // tell a local optimum from a random tree.
    static void expect_local_optima(std::vector<tree_vec>& swapped,
                                    const std::vector<double>& scores,
                                    std::vector<tree_vec>* starts = nullptr) {
        const double tol = allowance();
        const int n = ntax;
        release_packing();
        std::vector<double> full = full_scores(swapped);
        for (size_t i = 0; i < swapped.size(); ++i) {
            SCOPED_TRACE("tree " + std::to_string(i));
            EXPECT_NEAR(full[i], scores[i], tol);
            EXPECT_GE(least_neighbour(swapped[i], n), full[i] - tol) << "a neighbour is shorter";
            if (starts) {
                tree_vec& s = (*starts)[i];
                EXPECT_LT(least_neighbour(s, n), full_tree_score(s.data()) - tol);
            }
        }
    }
    // The least full score of the SPR neighbours; each clip has its count less one (the tree
    // itself) of them.
    static double least_neighbour(const tree_vec& t, int n) {
        std::vector<tree_vec> all = spr_neighbours(t, n);
        uint64_t clips = 0;
        const uint64_t count = cycle_count(t, n, &clips);
        EXPECT_EQ(all.size(), count - clips);
        double least = 1e10;
        for (tree_vec& m : all) least = std::min(least, full_tree_score(m.data()));
        return least;
    }
};

class SprOracle : public SprBase, public ::testing::WithParamInterface<swap_case> {};

TEST_P(SprOracle, SwappedTreesAreLocalOptimaOfTheirScore) {
    const swap_case& c = GetParam();
    ASSERT_EQ(read_oracle(c.matrix, c.k), "");
    set_weights(c.w);
    std::mt19937 rng(11);
    std::vector<tree_vec> trees;
    for (int i = 0; i < c.trees; ++i) trees.push_back(random_tree(rng));
    std::vector<double> start = full_scores(trees);
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_EQ(ntax, nt);
    std::vector<double> scores;
    std::vector<tree_vec> starts;
    for (int i = 0; i < c.trees; ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        randomize_clipping_sequence = i % 2;
        tree_vec& t = trees[static_cast<size_t>(i)];
        t = packed(t);
        starts.push_back(t);
        double score = -1;
        ASSERT_EQ(swap(t, 0, &score), "");
        expect_shape(t);
        EXPECT_LE(score, start[static_cast<size_t>(i)] + allowance());
        scores.push_back(score);
    }
    expect_local_optima(trees, scores, &starts);
}

std::string case_name(const ::testing::TestParamInfo<swap_case>& info) {
    const char* w[] = {"equal", "classes", "individual", "implied"};
    return std::string(info.param.matrix) + "_" + w[static_cast<int>(info.param.w)] +
           std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Oracle, SprOracle, ::testing::ValuesIn(cases), case_name);

// Swapping a swapped tree again finds nothing: one cycle of hinod - 1 clip positions, each
// clip counted 2(n - s) - 3, and the ancestor vector comes back as it was.
TEST_F(SprBase, ASwappedTreeTakesOneCycleOfKnownCount) {
    for (const char* m : {"asher_nonadditive", "oleary_sankoff", "dikow_asymmetric"}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(read_oracle(m), "");
        std::mt19937 rng(5);
        tree_vec t = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        t = packed(t);
        double first = -1, second = -1;
        ASSERT_EQ(swap(t, 0, &first), "");
        EXPECT_GT(acceprearrangs, 0u);
        const tree_vec optimum = t;
        numrearrangs = bigrearrangs = acceprearrangs = 0;
        randomize_clipping_sequence = 1;
        ASSERT_EQ(swap(t, 0, &second), "");
        EXPECT_EQ(second, first);
        EXPECT_EQ(t, optimum);
        EXPECT_EQ(acceprearrangs, 0u);
        EXPECT_EQ(bigrearrangs, 0u);
        EXPECT_EQ(numrearrangs, cycle_count(optimum, ntax));
        randomize_clipping_sequence = 0;
        release_packing();
        wipe_data();
    }
}

// Four taxa: (0,2)(1,3) is two steps longer than (0,1)(2,3), one move away. Of the clips
// only terminals 1, 2 and 3 can move, each to three branches counting its own.
TEST_F(SprBase, FourTaxa) {
    discrete("4 4\nA 0000\nB 0001\nC 1110\nD 1111\n;");
    tree_vec worse = {4, 6, 5, 6, 7, 4, 5};  // root 4: (0, (2, (1, 3)))
    tree_vec best = {4, 5, 6, 6, 7, 4, 5};   // (0, (1, (2, 3)))
    ASSERT_EQ(pack_for_search(), "");
    tree_vec t = packed(worse);
    double score = -1;
    ASSERT_EQ(swap(t, 0, &score), "");
    EXPECT_EQ(score, 5.0);
    expect_shape(t);
    EXPECT_EQ(acceprearrangs, 1u);
    // The better tree again: one cycle of the three clips.
    t = packed(best);
    numrearrangs = acceprearrangs = 0;
    ASSERT_EQ(swap(t, 0, &score), "");
    EXPECT_EQ(score, 5.0);
    EXPECT_EQ(t, packed(best));
    EXPECT_EQ(numrearrangs, 9u);
    EXPECT_EQ(cycle_count(t, 4), 9u);
    EXPECT_EQ(spr_neighbours(t, 4).size(), 6u);
}

// A negative mode keeps one tree like mode 0 (the same moves, so the same tree) but leaves
// suboptimal as it is; mode 0 clears it for the swap only.
TEST_F(SprBase, NegativeModeKeepsSuboptimal) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    std::mt19937 rng(23);
    std::vector<tree_vec> trees{random_tree(rng), random_tree(rng)};
    ASSERT_EQ(pack_for_search(), "");
    std::vector<tree_vec> swapped;
    std::vector<double> scores;
    for (tree_vec& start : trees) {
        tree_vec a = packed(start), b = a;
        double sa = -1, sb = -1;
        suboptimal = 3;
        const int stored = trees_in_mem;
        ASSERT_EQ(swap(a, 0, &sa), "");
        EXPECT_EQ(suboptimal, 3);
        ASSERT_EQ(swap(b, -1, &sb), "");
        EXPECT_EQ(suboptimal, 3);
        EXPECT_EQ(trees_in_mem, stored);
        EXPECT_EQ(a, b);
        EXPECT_EQ(sa, sb);
        swapped.push_back(b);
        scores.push_back(sb);
    }
    suboptimal = 0;
    expect_local_optima(swapped, scores);
}

// Collecting equally good trees through "mult=spr" (which hands the swapper the buffer's size
// as its mode): on eight taxa without collapsing, under linear and implied weights, every kept
// tree is a best tree of all 10395 (scored by full optimization), none is kept twice, and more
// than one is found.
TEST_F(SprBase, CollectingThroughMultKeepsDistinctBestTrees) {
    discrete(test::eight_taxa_many_best);
    ASSERT_EQ(nt, 8);
    const std::set<tree_vec> all = test::all_binary_trees();
    ASSERT_EQ(all.size(), 10395u);
    for (int implied = 0; implied < 2; ++implied) {
        SCOPED_TRACE(implied ? "implied weights" : "linear weights");
        dovodu = static_cast<unsigned char>(implied);
        konk = 3;
        changed();
        const double tol = implied ? 1e-9 : 0;
        prepare();
        double least = 0;
        const std::set<tree_vec> optimal = test::best_trees(all, tol, &least);
        ASSERT_GT(optimal.size(), 1u);
        bool ok;
        std::string out = test::run_commands(
            "keep 0; hold 1000; collapse 0; rseed 2; mult=spr replications 4 hold 50;", &ok);
        end_search();
        ASSERT_TRUE(ok) << out;
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
        ASSERT_GE(trees_in_mem, 2) << out;
        prepare();
        std::set<tree_vec> kept;
        std::vector<tree_vec> stored = test::stored_trees();
        for (size_t i = 0; i < stored.size(); ++i) {
            tree_vec& t = stored[i];
            EXPECT_NEAR(full_tree_score(t.data()), least, tol) << "tree " << i;
            canonical_renumber(t.data());
            EXPECT_TRUE(optimal.count(t)) << "tree " << i << " is not a best tree";
            EXPECT_TRUE(kept.insert(t).second) << "tree " << i << " kept twice";
        }
        test::run_commands("collapse 3; keep 0;", &ok);
    }
}

// Collecting equal trees does not stop the swap short of a local optimum.
TEST_F(SprBase, CollectingEndsAtALocalOptimum) {
    ASSERT_EQ(read_oracle("dikow_cstree"), "");
    std::mt19937 rng(3);
    std::vector<tree_vec> trees{random_tree(rng)};
    ASSERT_EQ(pack_for_search(), "");
    trees[0] = packed(trees[0]);
    double score = -1;
    ASSERT_EQ(swap(trees[0], 100, &score), "");
    expect_shape(trees[0]);
    expect_local_optima(trees, {score});
}

}  // namespace
