// "lik" and "mklik" on simulated saturated matrices against phangorn (tests/oracle/liksat.tsv,
// made by tests/oracle/make_liksat_oracle.R from the matrices liksat_<case>.dat: 2 to 6 states,
// 20 to 60 taxa, long branches, the model tree, the neighbour-joining tree and a random tree of
// each). There the likelihood of the branch lengths has many peaks far apart, and an optimiser
// that climbs only the peak it starts on ends tens of units short, on a peak that depends on the
// seed. Plan:
// - at phangorn's best lengths, the inner and outer passes of "lik" (lengths scaled by 4/3) and
//   "fixlik" give phangorn's -lnL, for every row: the two programs compute one model;
// - "lik" and "mklik" end at most 0.01 above the best optimum known (the last column: phangorn's
//   optim.pml from many starts, then hops, or a better peak that ZEM found) under any seed: a
//   few rows of the small matrices with every build, every row of every matrix by hand.
#include "oracle_support.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

TEST(LikelihoodOracle, SaturatedMatricesAtPhangornsLengths) {
    auto rows = test::read_tsv(test::repo_dir() + "/tests/oracle/liksat.tsv");
    ASSERT_EQ(rows.size(), 36u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
        test::read_oracle_case("liksat", r[0], r[5]);
        double expected = std::strtod(r[4].c_str(), nullptr);
        EXPECT_NEAR(test::value_at_phangorns_lengths(r), expected, 1e-9 * expected);
    }
}

// Every row of matrix name whose tree and model are listed (empty: all), under each seed.
void optima_from_any_seed(const std::string& name, const std::set<std::string>& rows_run,
                          const std::vector<int>& seeds) {
    size_t run = test::optima_from_any_seed(
        "liksat",
        [&](const std::vector<std::string>& r) {
            return r[0] == name && (rows_run.empty() || rows_run.count(r[2] + " " + r[3]));
        },
        seeds);
    EXPECT_EQ(run, rows_run.empty() ? 6u : rows_run.size());
}

// The small matrices run with every build, on the rows where the sweeps from the passes'
// lengths alone end short (a few seeds keep them short), and so does the row of k4n45 whose best
// peak lies across a ridge about a saturated branch (0.29 short while only single branches and
// the three at one node were moved); the larger ones take about a minute each and are run by
// hand (--gtest_also_run_disabled_tests --gtest_filter='*Liksat*'), every row under seeds 1 to 3.
TEST(LiksatK2n20, OptimaFromAnySeed) { optima_from_any_seed("k2n20", {"nj mk"}, {1}); }
TEST(LiksatK3n30, OptimaFromAnySeed) { optima_from_any_seed("k3n30", {"random lik"}, {2}); }
// The k4n45 row runs the same code as the two above for several times as long; in a build with
// the address sanitizer (80 s there) it is left to the normal build.
TEST(LiksatK4n45, OptimaFromAnySeed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed("k4n45", {"random mk"}, {1});
}
TEST(DISABLED_LiksatK2n20, EveryRow) { optima_from_any_seed("k2n20", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK3n30, EveryRow) { optima_from_any_seed("k3n30", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK4n40, EveryRow) { optima_from_any_seed("k4n40", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK4n45, EveryRow) { optima_from_any_seed("k4n45", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK5n50, EveryRow) { optima_from_any_seed("k5n50", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK6n60, EveryRow) { optima_from_any_seed("k6n60", {}, {1, 2, 3}); }

}  // namespace
