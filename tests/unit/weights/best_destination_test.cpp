// The best of a clip's saved moves under implied weighting. Plan: a subtree of a random tree is
// clipped as SPR swapping clips it (path re-optimized, the join's steps taken out of the
// counters) and every destination saved; each record's score must become the fit of the tree
// with the move made (scored whole beforehand); without suboptimal trees the cheapest record
// below the given best is handed out (the earlier of two equal ones), records above the best
// are dropped and equal ones kept, and nothing is handed out when no record beats the given
// best; with suboptimal trees the best record is handed out whatever the given best, the limit
// only goes down to the best plus suboptimal, and records above the limit are dropped. All of
// it under implied weighting and under extended implied weighting (weighting sets and
// constant-weight characters, the records scored by dest_cost_xiw).
#include "engine/packed_score_support.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include <algorithm>

using namespace zem;
using test::tree_vec;

namespace {

// Under extended implied weighting: the settings made after the data are read ("" none).
class BestDestination : public test::PackedScoreBase,
                        public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        suboptimal = 0;
        suboptimal_limit = 1e10;
    }
    void TearDown() override {
        suboptimal = 0;
        suboptimal_limit = 1e10;
        PackedScoreBase::TearDown();
    }

    tree_vec tree;
    int x = -1, s = -1;
    std::vector<int> dests;
    std::vector<double> exact;  // fit of the tree with x moved above each destination
    double start_fit = 0;

    // Reads the matrix under implied weighting, packs it, picks a terminal below a node that
    // is not a child of the root, scores every move of it in full and leaves it clipped as the
    // swapper does.
    void clip_a_terminal(const char* matrix, unsigned seed) {
        ASSERT_EQ(read_oracle(matrix, 3), "");
        if (*GetParam()) {
            bool ok;
            std::string printed = test::run_commands(GetParam(), &ok);
            ASSERT_TRUE(ok && xdovodu_stat) << printed;
        }
        std::mt19937 rng(seed);
        tree = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        tree = packed(tree);
        const int root = ntax;
        for (int v = 1; v < ntax && x < 0; ++v)
            if (tree[static_cast<size_t>(tree[static_cast<size_t>(v)])] != root) x = v;
        ASSERT_GE(x, 0);
        const int a = tree[static_cast<size_t>(x)];
        for (int v = 0; v < hinod; ++v)
            if (v != x && v != root && tree[static_cast<size_t>(v)] == a) s = v;
        tree_vec rest = tree;
        rest[static_cast<size_t>(s)] = tree[static_cast<size_t>(a)];
        for (int d = 1; d < hinod; ++d) {
            if (d == root || d == a || d == x) continue;
            tree_vec m = rest;
            m[static_cast<size_t>(a)] = rest[static_cast<size_t>(d)];
            m[static_cast<size_t>(d)] = a;
            dests.push_back(d);
            exact.push_back(tree_score_plain(m.data()));
        }
        start_fit = tree_score_final(tree.data());
        ensure_saved_moves(hinod);
        clip_node(x);
        reopt_path(s);
        clip_set_words = pem[x].set[0];
        branch_set_words = pem[s].set[3];
        if (xdovodu_stat) {
            clip_steps_xiw();
            if (have_unpacked) xiw_eval_wide(x, s);
        } else {
            clip_steps_iw();
            if (have_unpacked) clip_steps_iw_wide(x, s);
        }
    }

    // Records for the destinations (indexes into dests) in that order; returns the end.
    saved_move_rec* records(const std::vector<size_t>& which) {
        saved_move_rec* r = gooddest;
        for (size_t i : which) {
            r->score = -1;
            r->destination = dests[i];
            ++r;
        }
        return r;
    }
    std::vector<size_t> all_destinations() const {
        std::vector<size_t> v(dests.size());
        for (size_t i = 0; i < v.size(); ++i) v[i] = i;
        return v;
    }
    size_t cheapest() const {
        return static_cast<size_t>(std::min_element(exact.begin(), exact.end()) - exact.begin());
    }
};

TEST_P(BestDestination, ScoresAreExactAndTheCheapestIsHandedOut) {
    for (const char* m : {"asher_nonadditive", "oleary_sankoff", "mixed_continuous"}) {
        SCOPED_TRACE(m);
        clip_a_terminal(m, 7);
        // Every destination, then the cheapest once more: the tie keeps the earlier record.
        std::vector<size_t> which = all_destinations();
        const size_t low = cheapest();
        which.push_back(low);
        saved_move_rec* end = records(which);
        saved_move_rec* best = nullptr;
        int dest = -2;
        const double got = best_destination_iw(end, &best, x, &dest, start_fit);
        for (size_t i = 0; i < dests.size(); ++i)
            EXPECT_NEAR(gooddest[i].score, exact[i], 1e-9) << "destination " << dests[i];
        EXPECT_EQ(gooddest[dests.size()].score, gooddest[low].score);
        // The terminal of a random tree has a better place.
        ASSERT_LT(exact[low], start_fit - 1e-9);
        EXPECT_EQ(best, gooddest + low);
        EXPECT_EQ(dest, dests[low]);
        EXPECT_EQ(got, gooddest[low].score);
        for (saved_move_rec* r = gooddest; r < end; ++r) {
            const int kept = which[static_cast<size_t>(r - gooddest)];
            EXPECT_EQ(r->destination, r->score > got ? -1 : dests[static_cast<size_t>(kept)]);
        }
        EXPECT_EQ(gooddest[low].destination, dests[low]);
        EXPECT_EQ(end[-1].destination, dests[low]);
        release_packing();
        wipe_data();
        x = s = -1;
        dests.clear();
        exact.clear();
    }
}

TEST_P(BestDestination, NoRecordBelowTheGivenBest) {
    clip_a_terminal("asher_nonadditive", 3);
    const std::vector<size_t> which = all_destinations();
    saved_move_rec* best = nullptr;
    int dest = -2;
    // The cheapest record's own score as the given best: no record is strictly below it, the
    // equal ones stay, the others are dropped.
    saved_move_rec* end = records(which);
    best_destination_iw(end, &best, x, &dest, 1e10);
    const double low = gooddest[cheapest()].score;
    end = records(which);
    best = nullptr;
    dest = -2;
    EXPECT_EQ(best_destination_iw(end, &best, x, &dest, low), low);
    EXPECT_EQ(best, nullptr);
    EXPECT_EQ(dest, -2);
    int kept = 0;
    for (saved_move_rec* r = gooddest; r < end; ++r) {
        EXPECT_EQ(r->destination >= 0, r->score == low) << r - gooddest;
        kept += r->destination >= 0;
    }
    EXPECT_GE(kept, 1);
    // A given best below every record drops them all.
    end = records(which);
    EXPECT_EQ(best_destination_iw(end, &best, x, &dest, low - 1), low - 1);
    EXPECT_EQ(best, nullptr);
    for (saved_move_rec* r = gooddest; r < end; ++r) EXPECT_EQ(r->destination, -1);
}

TEST_P(BestDestination, SuboptimalTreesLowerTheLimit) {
    clip_a_terminal("asher_nonadditive", 5);
    const std::vector<size_t> which = all_destinations();
    const size_t low = cheapest();
    suboptimal = 1;
    for (double previous : {1e10, exact[low] + 0.5}) {
        SCOPED_TRACE(previous);
        suboptimal_limit = previous;
        saved_move_rec* end = records(which);
        saved_move_rec* best = nullptr;
        int dest = -2;
        // The given best does not count: the best record is handed out even when worse.
        const double got = best_destination_iw(end, &best, x, &dest, exact[low] - 5);
        EXPECT_NEAR(got, exact[low], 1e-9);
        EXPECT_EQ(best, gooddest + low);
        EXPECT_EQ(dest, dests[low]);
        const double limit = std::min(previous, got + 1);
        EXPECT_EQ(suboptimal_limit, limit);
        int kept = 0;
        for (saved_move_rec* r = gooddest; r < end; ++r) {
            EXPECT_EQ(r->destination >= 0, r->score <= limit) << r - gooddest;
            kept += r->destination >= 0;
        }
        EXPECT_GE(kept, 1);
        // Some records lie beyond the limit (a random tree has far worse places).
        EXPECT_LT(kept, static_cast<int>(which.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Weighting, BestDestination,
                         ::testing::Values("", "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "extended" : "implied");
                         });

}  // namespace
