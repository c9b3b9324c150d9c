// The last stage of the search for the branch lengths of "lik": climbs from the best peak on the
// site patterns reweighted at random, then on the true likelihood (likelihood/
// length_reweighting.h). Plan:
// - on the random tree of h6n60 (tests/oracle/likhard.tsv) it reaches a peak higher than any the
//   earlier stages reach, and than the best known before it;
// - the patterns' weights are the counts again once the search is done: the value printed is the
//   likelihood at the lengths reached.
#include "oracle_support.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Without the stage, the random tree of h6n60 ended 0.79 above the peak it reaches (its best
// known now) under every seed.
TEST(LengthReweighting, ReachesAPeakTheEarlierStagesMiss) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    size_t run =
        test::optima_from_any_seed("likhard",
                                   [](const std::vector<std::string>& r) {
                                       return r[0] == "h6n60" && r[2] == "random" && r[3] == "lik";
                                   },
                                   {1});
    EXPECT_EQ(run, 1u);
}

// The random tree of h2n24: the value printed is the likelihood at the lengths it ends with,
// evaluated afresh (with the weights the search left behind, the sweeps would climb, and the
// value be taken, on other data).
TEST(LengthReweighting, WeightsAreTheCountsAgainAfterTheSearch) {
    bool found = false;
    for (auto& r : test::read_tsv(test::repo_dir() + "/tests/oracle/likhard.tsv"))
        if (r[0] == "h2n24" && r[2] == "random" && r[3] == "lik") {
            test::read_oracle_case("likhard", r[0], r[5]);
            found = true;
        }
    ASSERT_TRUE(found);
    bool ok;
    const std::string printed = test::run_commands("rseed 1; lik 0;", &ok);
    const std::string tag = "Ln lik (tree 0) = ";
    const size_t at = printed.find(tag);
    ASSERT_NE(at, std::string::npos) << printed;
    const double value = std::strtod(printed.c_str() + at + tag.size(), nullptr);
    // the lengths the command ended with stay in blen
    const std::vector<double> lengths(blen, blen + nodz);
    char* mark = test::jc_buffers_for_tree_0();
    std::copy(lengths.begin(), lengths.end(), blen);
    const double fresh = jc_in_out();
    ram_release_low(mark);
    EXPECT_NEAR(fresh, value, 5e-7);
}

}  // namespace
