// The least steps of sets of ambiguous homology against the stored brute-force values
// (tests/oracle/make_ambaln_oracle.py, ambaln_oracle.tsv): each case reads its matrix, defines
// its set and takes the sets' share of the complex's least steps. The stored value counts one
// step for every base character that no recoded state fitting the outgroup holds; that share
// needs the recoded states, which the complex's own least steps add, so it is left out here.
// Then the branch tests of the collapsing rules and "blength": only complexes of sets answer,
// and only in modes 1 to 3.
#include "data/data.h"
#include "interp/arena.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace zem;

namespace {

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

class AmbalnOracle : public ::testing::Test {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
        allow_ambaln = 0;
    }
};

TEST_F(AmbalnOracle, LeastStepsOfTheSetsEqualTheStoredValues) {
    const auto rows = test::read_tsv(oracle_dir() + "ambaln_oracle.tsv");
    ASSERT_GT(rows.size(), 10u);
    std::set<std::string> done;
    for (const auto& r : rows) {
        if (r.empty() || r[0][0] == '#' || !done.insert(r[0]).second) continue;
        ASSERT_EQ(r.size(), 11u) << r[0];
        TearDown();
        bool ok;
        std::string out = test::run_commands(
            "xlinks=3+; proc " + oracle_dir() + "ambaln_oracle/" + r[0] + ";", &ok);
        ASSERT_TRUE(ok) << r[0] << "\n" << out;
        out = test::run_commands(r[1], &ok);
        ASSERT_TRUE(ok) << r[0] << "\n" << out;
        links_rebuild();
        ASSERT_GT(inappnucs, 0) << r[0];
        charinappinOG.clear();
        const int want = std::stoi(r[3]) - std::stoi(r[4]);
        EXPECT_EQ(complex_ambaln_min_cost(0, nullptr, {}), want) << r[0] << ": " << r[1];
    }
    EXPECT_EQ(done.size(), 17u);
}

}  // namespace

namespace {

// On a tree scored in full: every node's branch, in every mode, with a set and without one.
struct branch_tests {
    int supported[5] = {0, 0, 0, 0, 0};
    int64_t cost = 0;
};

branch_tests test_branches(const std::string& commands) {
    bool ok;
    std::string out = test::run_commands(commands, &ok);
    EXPECT_TRUE(ok) << out;
    prepare_optimization();
    int32_t* t = get_tree(0);
    full_tree_score_final(t);
    branch_tests r;
    for (int n = 0; n < t[nt]; ++n) {
        if (n == nt || (n < nt && !t[n])) continue;
        for (int mode = 0; mode < 5; ++mode) r.supported[mode] += ambaln_branch_supported(mode, n, t[n]);
        r.cost += ambaln_branch_cost(n, t[n]);
    }
    ram_unlock(&opttag);
    return r;
}

}  // namespace

TEST_F(AmbalnOracle, OnlyComplexesOfSetsSupportOrCostBranchesAndOnlyInTheirModes) {
    // An ordinary complex: no branch is a set's, whatever it changes.
    branch_tests plain = test_branches(
        "xlinks=3; xread 3 5 a 0-- b 100 c 111 d 110 e 101; xlinks 0:0 < 1 - > < 2 - >; "
        "tread (a (b (c (d e))));");
    for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(plain.supported[mode], 0) << mode;
    EXPECT_EQ(plain.cost, 0);
    TearDown();
    // A set: base parts 0 and 1 and a later part 2; (d e) is scored only at the later level.
    branch_tests sets = test_branches(
        "xlinks=3+; xread 3 5 a 00? b 00? c 11? d ??1 e ??1; xlinks == 0 / 1 = 2; "
        "tread (a (b (c (d e))));");
    EXPECT_EQ(sets.supported[0], 0);
    EXPECT_EQ(sets.supported[4], 0);
    EXPECT_GT(sets.supported[2], 0);
    EXPECT_GT(sets.cost, 0);
}
