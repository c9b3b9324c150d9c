// The least steps of sets of ambiguous homology against the stored brute-force values
// (tests/oracle/make_ambaln_oracle.py, ambaln_oracle.tsv): each case reads its matrix, defines
// its set and takes the sets' share of the complex's least steps. The stored value counts one
// step for every base character that no recoded state fitting the outgroup holds; that share
// needs the recoded states, which the complex's own least steps add, so it is left out here.
#include "data/data.h"
#include "interp/arena.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace zem;

namespace {

std::string oracle_dir() {
    std::string file = __FILE__;
    const std::string tail = "tests/unit/links/ambaln_oracle_test.cpp";
    return file.substr(0, file.size() - tail.size()) + "tests/oracle/";
}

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
    EXPECT_EQ(done.size(), 14u);
}

}  // namespace
