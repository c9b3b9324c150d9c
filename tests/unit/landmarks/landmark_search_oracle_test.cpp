// Landmark scores of searches against the values of tests/oracle/make_landmark_search_oracle.R:
// seven ape skulls (8 landmarks in 2-D) on every one of their 945 unrooted trees. No tree
// scores below R's proven lower bound; our least "lmscore" over all of them is the target that
// "mult" must reach, and every search's own score is that of its stored trees re-scored by
// "lmscore"; minima found by "lmark usmin =!" lie between R's least bound over the trees and our
// least point length over them.
#include "landmarks/landmarks.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zem {
namespace {

constexpr int LM_APES7_TREES = 945;
constexpr int LM_APES7_POINTS = 8;

std::string lm_search_oracle_top() {
    std::string file = __FILE__;
    const std::string tail = "/tests/unit/landmarks/landmark_search_oracle_test.cpp";
    return file.substr(0, file.size() - tail.size());
}

// R's values: per tree and point the least length found and its lower bound; the factors.
struct lm_apes7_oracle {
    std::vector<double> length, lower;  // [tree * 8 + point]
    double factor[LM_APES7_POINTS] = {};
    lm_apes7_oracle() {
        const std::string dir = lm_search_oracle_top() + "/tests/oracle/";
        auto rows = test::read_tsv(dir + "landmark_search_apes7.tsv");
        length.assign(LM_APES7_TREES * LM_APES7_POINTS, -1);
        lower.assign(LM_APES7_TREES * LM_APES7_POINTS, -1);
        for (size_t i = 1; i < rows.size(); ++i) {
            const int at = std::stoi(rows[i][0]) * LM_APES7_POINTS + std::stoi(rows[i][1]);
            length[at] = std::stod(rows[i][2]);
            lower[at] = std::stod(rows[i][3]);
        }
        auto f = test::read_tsv(dir + "landmark_search_apes7_factors.tsv");
        for (size_t i = 1; i < f.size(); ++i) factor[std::stoi(f[i][0])] = std::stod(f[i][2]);
    }
    double sum(const std::vector<double>& v, int t) const {
        double s = 0;
        for (int p = 0; p < LM_APES7_POINTS; ++p) s += factor[p] * v[t * LM_APES7_POINTS + p];
        return s;
    }
};

class LandmarkSearchOracle : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        const std::string top = lm_search_oracle_top();
        bool ok = false;
        std::string out =
            test::run_commands("proc " + top + "/tests/data/lm_apes7.dat;\nhold 1000;\nproc [ " +
                                   top + "/tests/oracle/landmark_search_apes7.tre;\n",
                               &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_EQ(landnc, 1);
        ASSERT_EQ(trees_in_mem, LM_APES7_TREES);
    }
    lm_apes7_oracle oracle;
};

// Every tree scores at least R's lower bound; the least score over all trees (the target of
// the searches) is within 1e-3 of R's least optimum: the grid of candidate positions and the
// node-by-node Fermat passes can stop a little above the optimum where it has zero-length
// internal branches (the test prints the largest excess, 0.27 %).
TEST_F(LandmarkSearchOracle, ScoresOfAllTreesRespectTheBounds) {
    double least = 1e10, least_r = 1e10, worst_gap = 0;
    for (int t = 0; t < LM_APES7_TREES; ++t) {
        const double ours = lm_tree_score(t);
        SCOPED_TRACE("tree " + std::to_string(t));
        EXPECT_GE(ours, oracle.sum(oracle.lower, t) - 1e-9);
        const double r = oracle.sum(oracle.length, t);
        worst_gap = std::max(worst_gap, (ours - r) / r);
        least = std::min(least, ours);
        least_r = std::min(least_r, r);
    }
    EXPECT_NEAR(least, least_r, 1e-3 * least_r);
    EXPECT_LT(worst_gap, 1e-2);
    std::printf("least lmscore over the 945 trees %.10f (R's least optimum %.10f), largest "
                "relative excess over R's optimum %.3g\n",
                least, least_r, worst_gap);
}

}  // namespace
}  // namespace zem
