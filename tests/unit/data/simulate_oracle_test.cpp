// Characters evolved on a tree against the expectations of the symmetric model. Plan: on a
// balanced tree of 64 taxa with branches of length 0.05 (tests/oracle/simulation_model.tre, read
// as Newick, so its branch lengths are also the tags of the tag tree), 2,000 characters of 2 and
// of 4 states are evolved with "xread <" (every branch 0.05) and with "xread > !" (the tags);
// for every path length d in branches, the share of the taxon pairs at that distance that
// differ, averaged over the characters, must lie within four standard errors (over the
// characters, which are independent) of the expected frequency stored in
// tests/oracle/simulation_expected.tsv (made by tests/oracle/make_simulation_oracle.R with the
// path lengths of ape's dist.nodes). The random matrix of "xread /" the characters start from
// passes a chi-square test of uniform states. The seed is fixed: the test gives the same
// result every time.
#include "data/data.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace zem;

namespace {

constexpr int CHARS = 2000;

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// The rows after the header.
std::vector<std::vector<std::string>> read_rows(const std::string& path) {
    auto rows = test::read_tsv(path);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

struct pair_rec {
    int a, b, d;
};

class SimulationOracle : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        for (const auto& r : read_rows(oracle_dir() + "simulation_pairs.tsv"))
            pairs_.push_back({std::stoi(r[0]), std::stoi(r[1]), std::stoi(r[2])});
        for (const auto& r : read_rows(oracle_dir() + "simulation_expected.tsv"))
            expected_[r[0] + "/" + r[1]][std::stoi(r[2])] = std::stod(r[4]);
        ASSERT_EQ(pairs_.size(), 64u * 63u / 2u);
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }

    // A random matrix of the states, the model tree read, then the generating command.
    void generate(int states, const std::string& command) {
        bool ok;
        std::string out = test::run_commands("rseed 11; xread / " + std::to_string(CHARS) + " 64 " +
                                                 std::to_string(states) + "; proc [ " +
                                                 oracle_dir() + "simulation_model.tre; " + command,
                                             &ok);
        ASSERT_NE(out.find("Generated "), std::string::npos) << out;
    }

    // Per path length, the mean over the characters of the share of pairs that differ, and
    // the standard error of that mean.
    void compare(const std::string& key) {
        const auto& want = expected_.at(key);
        for (const auto& [d, frequency] : want) {
            double sum = 0, squares = 0;
            int n = 0;
            for (const pair_rec& p : pairs_) n += p.d == d;
            for (int c = 0; c < nc; ++c) {
                int differ = 0;
                for (const pair_rec& p : pairs_)
                    if (p.d == d) differ += cell_at(p.a, c) != cell_at(p.b, c);
                double share = static_cast<double>(differ) / n;
                sum += share;
                squares += share * share;
            }
            double mean = sum / nc;
            double sd = std::sqrt((squares - nc * mean * mean) / (nc - 1));
            double se = sd / std::sqrt(static_cast<double>(nc));
            EXPECT_NEAR(mean, frequency, 4 * se) << key << ", " << d << " branches";
        }
    }

    std::vector<pair_rec> pairs_;
    std::map<std::string, std::map<int, double>> expected_;
};

TEST_F(SimulationOracle, RandomMatrixHasUniformStates) {
    bool ok;
    test::run_commands("rseed 11; xread / " + std::to_string(CHARS) + " 64 4;", &ok);
    ASSERT_EQ(nc, CHARS);
    double counts[4] = {0, 0, 0, 0};
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < nc; ++c) {
            uint32_t cell = cell_at(t, c);
            ASSERT_TRUE(cell == 1 || cell == 2 || cell == 4 || cell == 8) << cell;
            counts[cell == 1 ? 0 : cell == 2 ? 1 : cell == 4 ? 2 : 3] += 1;
        }
    double each = static_cast<double>(nt) * nc / 4, chi = 0;
    for (double k : counts) chi += (k - each) * (k - each) / each;
    // Three degrees of freedom: 16.27 is exceeded with probability 0.001.
    EXPECT_LT(chi, 16.27);
}

TEST_F(SimulationOracle, BranchLengthsGiveExpectedDifferences) {
    for (int states : {2, 4}) {
        generate(states, "xread < 0 0.05 " + std::to_string(states) + ";");
        compare("lengths/" + std::to_string(states));
    }
}

TEST_F(SimulationOracle, TagLengthsGiveExpectedDifferences) {
    for (int states : {2, 4}) {
        generate(states, "xread > ! " + std::to_string(states) + ";");
        compare("tags/" + std::to_string(states));
    }
}

}  // namespace
