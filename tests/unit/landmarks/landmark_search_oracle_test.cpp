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

std::string lm_search_oracle_top() { return test::repo_dir(); }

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
// the searches) is within 5e-4 of R's least optimum: the grid of candidate positions and the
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
    EXPECT_NEAR(least, least_r, 5e-4 * least_r);
    EXPECT_LT(worst_gap, 4e-3);
    std::printf("least lmscore over the 945 trees %.10f (R's least optimum %.10f), largest "
                "relative excess over R's optimum %.3g\n",
                least, least_r, worst_gap);
}

// The least score over the 945 trees, and per point its least plain length over them (factor
// and weight 1, as "lmark lscores" gives it) and R's least bound over them.
struct lm_apes7_least {
    double score = 1e10;
    double length[LM_APES7_POINTS], bound[LM_APES7_POINTS];
};

// Worked out once per run (the data and trees are the same for every test).
const lm_apes7_least& lm_apes7_least_values(const lm_apes7_oracle& oracle) {
    static bool done = false;
    static lm_apes7_least least;
    if (done) return least;
    done = true;
    for (int p = 0; p < LM_APES7_POINTS; ++p) least.length[p] = least.bound[p] = 1e10;
    for (int t = 0; t < LM_APES7_TREES; ++t) least.score = std::min(least.score, lm_tree_score(t));
    for (int t = 0; t < LM_APES7_TREES; ++t) {
        int32_t* tree = lm_tree_setup(t);
        for (int p = 0; p < LM_APES7_POINTS; ++p) {
            land_point_rec& r = landlist[landstartpoint[0] + p];
            lm_seed_random(-1);
            avoid_all_wt_factors = 1;
            least.length[p] = std::min(least.length[p], lm_optimize_point(tree, &r));
            avoid_all_wt_factors = 0;
            least.bound[p] = std::min(least.bound[p], oracle.lower[t * LM_APES7_POINTS + p]);
        }
    }
    ram_unlock(&opttag);
    return least;
}

// The score after "Best score (TBR): " in what a search printed; -1 if none.
double lm_search_best(const std::string& out) {
    const std::string key = "Best score (TBR): ";
    const size_t at = out.rfind(key);
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size());
}

// "mult=replications 10" from an empty buffer reaches the least score of all trees within 1e-4
// (seeds 1 to 3, serial; seed 1 also with 2 and 4 landmark threads); every tree it stores,
// re-scored by "lmscore", has the score the search gave.
TEST_F(LandmarkSearchOracle, MultReachesTheLeastScore) {
    const lm_apes7_least& least = lm_apes7_least_values(oracle);
    const char* const runs[] = {"rseed 1;", "rseed 2;", "rseed 3;", "rseed 1; lmark threads 2;",
                                "rseed 1; lmark threads 4;"};
    for (const char* run : runs) {
        SCOPED_TRACE(run);
        bool ok = false;
        std::string out =
            test::run_commands(std::string("keep 0; ") + run + " mult=replications 10;\n", &ok);
        ASSERT_TRUE(ok) << out;
        const double best = lm_search_best(out);
        ASSERT_GT(best, 0) << out;
        ASSERT_GT(trees_in_mem, 0);
        double stored = 1e10;
        for (int t = 0; t < trees_in_mem; ++t) {
            const double score = lm_tree_score(t);
            EXPECT_NEAR(score, best, 1e-5 * best) << "tree " << t;
            stored = std::min(stored, score);
        }
        EXPECT_NEAR(stored, least.score, 1e-4 * least.score);
        EXPECT_GE(stored, least.score - 1e-9);
    }
    bool ok = false;
    test::run_commands("lmark threads 0;\n", &ok);
}

// "lmark usmin =!" gives each point a minimum not below R's least bound over the trees and not
// above our least length of it over them.
TEST_F(LandmarkSearchOracle, MinimaBySearchLieBetweenTheBounds) {
    const lm_apes7_least& least = lm_apes7_least_values(oracle);
    bool ok = false;
    std::string out = test::run_commands("rseed 1; lmark usmin =!;\n", &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_NE(out.find("Calculated minima for 8 landmarks"), std::string::npos) << out;
    for (int p = 0; p < LM_APES7_POINTS; ++p) {
        const double m = landusermins[landstartpoint[0] + p];
        EXPECT_GE(m, least.bound[p] - 1e-9) << "point " << p;
        EXPECT_LE(m, least.length[p] + 1e-9) << "point " << p;
    }
}

// The trees that the ratchet and drifting keep (their perturbed phases run the landmark form of
// the perturbation swapper), re-scored by "lmscore", have the score the command gave.
TEST_F(LandmarkSearchOracle, RatchetAndDriftKeepTheScoresOfTheirTrees) {
    const char* const commands[] = {"keep 0; rseed 1; mult=replications 2; ratchet=iter 3;\n",
                                    "rseed 2; drift=iter 3;\n"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        bool ok = false;
        std::string out = test::run_commands(command, &ok);
        ASSERT_TRUE(ok) << out;
        const size_t at = out.rfind("trees of score ");
        ASSERT_NE(at, std::string::npos) << out;
        const double best = std::atof(out.c_str() + at + 15);
        ASSERT_GT(trees_in_mem, 0);
        for (int t = 0; t < trees_in_mem; ++t)
            EXPECT_NEAR(lm_tree_score(t), best, 1e-5 * best) << "tree " << t;
    }
}

}  // namespace
}  // namespace zem
