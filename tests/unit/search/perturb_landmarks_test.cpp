// The perturbation swapper with landmark characters. Plan: the 12 ape skulls of
// tests/data/lm_apes12.dat (8 landmarks in 2-D) packed for a search; random trees perturbed
// without the flag take a move only when the moved tree scores, exactly, at most 1.5 % above the
// current one (1.4 % after one move), so one or two moves stay within those factors by full
// rescoring; the same seed gives the same moves; the flagged form (drifting) runs with the
// estimate margin at 0 and gives the margin back; a tree of fewer than 12 nodes is left alone.
#include "engine/packed_score_support.h"
#include "landmarks/landmarks.h"
#include "search/perturb.h"
#include "search/schsup/search_frame.h"
#include <cstdlib>
#include <random>

using namespace zem;

namespace {

class PerturbLandmarks : public test::PackedScoreBase {
protected:
    static std::string read_apes(const char* name) {
        bool ok;
        std::string printed = test::run_commands("proc " + test::packed_score_source_dir() +
                                                     "/tests/data/" + name + ".dat; rseed 1;",
                                                 &ok);
        if (!ok || !datonlytag) return printed.empty() ? "not read" : printed;
        return "";
    }
    static test::tree_vec perturbed(test::tree_vec t, int flag, int moves, unsigned seed) {
        std::srand(seed);
        test::capture out;
        swap_perturb(t.data(), flag, moves, 0);
        EXPECT_EQ(out.text().find("OOpps"), std::string::npos) << out.text();
        return t;
    }
};

TEST_F(PerturbLandmarks, EqualMovesStayWithinTheWanderingFactors) {
    ASSERT_EQ(read_apes("lm_apes12"), "");
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_GT(actlandnc, 0);
    std::mt19937 rng(6001);
    int changed = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        test::tree_vec start = packed(random_tree(rng));
        const double before = tree_score_final(start.data());
        test::tree_vec one = perturbed(start, 0, 1, 100 + round);
        const double after_one = tree_score_final(one.data());
        EXPECT_LE(after_one, before * 1.015 + 1e-9);
        test::tree_vec two = perturbed(start, 0, 2, 100 + round);
        EXPECT_LE(tree_score_final(two.data()), before * 1.015 * 1.014 + 1e-9);
        // The same seed makes the same first move.
        EXPECT_EQ(perturbed(start, 0, 1, 100 + round), one);
        changed += one != start;
    }
    EXPECT_GT(changed, 4);
}

TEST_F(PerturbLandmarks, DriftingRunsWithoutMarginAndGivesItBack) {
    ASSERT_EQ(read_apes("lm_apes12"), "");
    ASSERT_EQ(pack_for_search(), "");
    const double margin = plandsch_errmarg;
    std::mt19937 rng(6002);
    int changed = 0;
    for (int round = 0; round < 2; ++round) {
        test::tree_vec start = packed(random_tree(rng));
        test::tree_vec t = perturbed(start, 1, 6, 200 + round);
        EXPECT_EQ(plandsch_errmarg, margin);
        EXPECT_GT(tree_score_final(t.data()), 0);
        changed += t != start;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(PerturbLandmarks, FewerThanTwelveNodesAreLeftAlone) {
    ASSERT_EQ(read_apes("lm_apes12"), "");
    bool ok;
    test::run_commands("taxcode - 5 6 7 8 9 10 11;", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_LT(hinod, 12);
    std::mt19937 rng(6003);
    test::tree_vec start = packed(random_tree(rng));
    EXPECT_EQ(perturbed(start, 0, 10, 1), start);
    EXPECT_EQ(perturbed(start, 1, 10, 1), start);
}

}  // namespace
