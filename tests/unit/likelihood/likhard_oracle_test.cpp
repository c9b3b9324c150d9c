// "lik" and "mklik" on simulated saturated matrices whose every branch was stretched by a rate
// of 1.2 to 2.0 (tests/oracle/likhard.tsv, made by tests/oracle/make_likhard_oracle.R from the
// matrices likhard_<case>.dat: 2 to 6 states, 24 to 60 taxa, the model tree and a random tree
// of each). The lengths of such data have many peaks close in height and far apart. Plan:
// - at phangorn's best lengths, "lik" (lengths times 4/3) and "fixlik" give phangorn's -lnL:
//   the two programs compute one model;
// - "lik" and "mklik" end at most 0.01 above the best optimum known (the last column: phangorn's
//   optim.pml from many starts, or a higher peak that ZEM found; on four states both rows of a
//   tree hold the best of the two, one model) under any seed: a slice of the rows with every
//   build, every row under seeds 1 to 5 by hand (--gtest_also_run_disabled_tests
//   --gtest_filter='*Likhard*').
#include "oracle_support.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

TEST(LikhardOracle, PhangornsLengthsGivePhangornsValue) {
    auto rows = test::read_tsv(test::repo_dir() + "/tests/oracle/likhard.tsv");
    ASSERT_EQ(rows.size(), 40u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
        ASSERT_EQ(r.size(), 8u);
        test::read_oracle_case("likhard", r[0], r[5]);
        double expected = std::strtod(r[4].c_str(), nullptr);
        // the best known is never above phangorn's own optimum
        EXPECT_LE(std::strtod(r[7].c_str(), nullptr), expected + 1e-6);
        EXPECT_NEAR(test::value_at_phangorns_lengths(r), expected, 1e-9 * expected);
    }
}

// The rows named "case kind model" (all when empty) under each seed.
void optima_from_any_seed(const std::set<std::string>& chosen, const std::vector<int>& seeds) {
    size_t run = test::optima_from_any_seed(
        "likhard",
        [&](const std::vector<std::string>& r) {
            return chosen.empty() || chosen.count(r[0] + " " + r[2] + " " + r[3]);
        },
        seeds);
    EXPECT_EQ(run, chosen.empty() ? 40u : chosen.size());
}

// With every build: one small row of each command where the climbs from the passes' and the
// parsimony lengths end on lower peaks, the row whose best peak only the gentle climbs reach
// (the sweeps from every other start ended 34 units short), and one whose best peak only the
// gentle climbs from the best reach (every earlier start ended 0.04 short).
TEST(LikhardSlice, OptimaFromAnySeed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed(
        {"h2n24 random mk", "h5n28 random lik", "h3n52 random mk", "h2n40 model mk"}, {1});
}
// The random tree of h5n50 under "mklik": the moves of extreme lengths find a peak 25 units
// higher only from the better peak that the later stages reach, so they run again while the peak
// rises (run once, the search ended 26.9 units above the best known), and the last 0.11 units
// need two adjacent branches of middle length closed together and climbed from the best peak
// (without, the search ended 0.110 above the best known under seeds 1 to 5).
TEST(LikhardSlice, ExtremeMovesAgainAndClosedPairs) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    for (auto& r : test::read_tsv(test::repo_dir() + "/tests/oracle/likhard.tsv")) {
        if (r[0] != "h5n50" || r[2] != "random" || r[3] != "mk") continue;
        test::read_oracle_case("likhard", r[0], r[5]);
        EXPECT_LE(test::optimum_found(r[3], 1), std::strtod(r[7].c_str(), nullptr) + 0.01);
        return;
    }
    FAIL() << "row missing";
}
// Rows whose best peak only the climbs from one common factor of the parsimony lengths reach
// (without them the search ended 0.079 above the best known on the model tree of h4n36 and
// 13.5 above on the random tree of h6n60; that row's best known is now a higher peak, reached
// from there by the climbs from the best peak in three groups and then on reweighted patterns).
TEST(LikhardSlice, ClimbsFromOneCommonFactor) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed({"h4n36 model lik", "h6n60 random lik"}, {1});
}
// Rows whose best peak only the climbs from the best peak, its short, middle and long lengths
// fitted apart, reach (without them, under seeds 2 to 5, the search ended 1.21 above it on the
// random tree of h6n60 under "lik" and 0.061 above on the model tree under "mklik"; the first
// row's best known is now the still higher peak that the reweighted climbs reach from there).
TEST(LikhardSlice, ClimbsFromTheBestPeakInThreeGroups) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed({"h6n60 random lik", "h6n60 model mk"}, {2});
}
// The model tree of h3n52 under "mklik": only the walk that restarts one half of the tree from
// the parsimony lengths while the other half keeps the best peak reaches its best known (every
// earlier stage ended 0.195 above it under seeds 1, 2 and 5).
TEST(LikhardSlice, RestartsOfHalfTheTree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed({"h3n52 model mk"}, {1});
}
TEST(DISABLED_LikhardAll, OptimaFromAnySeed) { optima_from_any_seed({}, {1, 2, 3, 4, 5}); }

}  // namespace
