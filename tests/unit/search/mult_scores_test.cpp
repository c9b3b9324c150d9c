// "mult" with branch swapping, checked by full optimization: on real matrices (non-additive,
// additive, Sankoff and continuous characters; equal and implied weights) every tree kept by
// "mult=replications 3 hold 5" scores the best score printed, that score is no worse than the
// best of the same Wagner trees unswapped, and no tree one SPR move away from a kept tree
// scores better (the swapper stopped at a local optimum).
#include "search/mult_support.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/tree_moves.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;
using test::tree_vec;

namespace {

class MultScores : public test::MultBase {
protected:
    static std::string run(const std::string& commands) { return test::run_searches(commands); }
    // The best score of the summary line ("Best score (TBR): S.  N trees retained."); -1 if
    // there is none.
    static double printed_best(const std::string& out, int* retained) {
        return test::printed_best(out, "Best score", retained);
    }
};

using test::matrix_case;

const matrix_case matrices[] = {
    {"asher_nonadditive", 0, 0}, {"asher_nonadditive", 3, 1e-5}, {"asher_additive", 0, 0},
    {"oleary_sankoff", 0, 0},    {"mixed_continuous", 0, 1e-3},  {"dikow_cstree", 5, 1e-5},
};

TEST_F(MultScores, KeptTreesScoreTheBestAndNoSprMoveImprovesThem) {
    for (const matrix_case& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.concavity));
        ASSERT_EQ(read_oracle(m.name, m.concavity), "");
        for (int seed : {1, 29}) {
            SCOPED_TRACE(seed);
            std::string rseed = "keep 0; rseed " + std::to_string(seed) + ";";
            std::string out = run(rseed + "mult=replications 3 hold 5 tbr;");
            ASSERT_NE(out.find("Completed 3 random addition sequences."), std::string::npos) << out;
            ASSERT_NE(out.find("Best score (TBR): "), std::string::npos) << out;
            int retained = -1;
            double best = printed_best(out, &retained);
            ASSERT_GT(best, 0) << out;
            EXPECT_EQ(retained, trees_in_mem);
            ASSERT_GE(trees_in_mem, 1);
            std::vector<tree_vec> trees = test::stored_trees(false);
            std::vector<double> scores = full_scores(trees);
            for (size_t i = 0; i < trees.size(); ++i)
                EXPECT_NEAR(scores[i], best, m.tolerance) << "tree " << i << "\n" << out;

            // Swapping never ends above the Wagner trees it starts from.
            int wagner_kept = 0;
            double wagner_best =
                printed_best(run(rseed + "mult=replications 3 wagner;"), &wagner_kept);
            EXPECT_LE(best, wagner_best + m.tolerance);

            // No SPR neighbour of the first kept trees is shorter.
            for (size_t i = 0; i < std::min<size_t>(trees.size(), 2); ++i) {
                // Every tree one SPR move away, the branch above terminal 0 among the
                // destinations.
                std::vector<tree_vec> near = test::spr_neighbours(trees[i], nt, true);
                for (tree_vec& n : near) canonical_renumber(n.data());
                ASSERT_GT(near.size(), 100u);
                std::vector<double> near_scores = full_scores(near);
                auto [lowest, highest] =
                    std::minmax_element(near_scores.begin(), near_scores.end());
                EXPECT_GE(*lowest, scores[i] - 1e-9) << "tree " << i;
                EXPECT_GT(*highest, scores[i]) << "the moves change the tree";
            }
        }
    }
    run("mult: tbr replications 10 hold 10;");
}

}  // namespace
