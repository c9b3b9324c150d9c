// The minimum steps of Sankoff characters, through the computation of minimum and maximum
// steps. Plan: asymmetric costs ending at the least cost at once; a state no taxon shows
// dropped or kept at no cost; a polymorphic taxon served by a state already in the tree;
// the notice that such minima are approximate, given once; user minima below and at the maximum
// (with the warning); the ancestral roots of an asymmetric character.
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/sankoff_min.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class SankoffMin : public ::testing::Test {
protected:
    void SetUp() override { test::clear_data(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
    // Reads the rows (one character) and makes it a Sankoff character of n states with the
    // costs f(i, j).
    template <class F> void sankoff(const char* rows, int n, F f) {
        test::xread(rows);
        charcodes[0].sankoff = 1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) cost_of(0, i, j) = i == j ? 0 : f(i, j);
    }
    std::string recompute() {
        charcodes[0].stale = 1;
        ccodetag = 0;
        test::capture out;
        calc_minmax_steps();
        return out.text();
    }
    int min() { return charcodes[0].min_steps; }
    int max() { return charcodes[0].max_steps; }
};

TEST_F(SankoffMin, AsymmetricPairEndsAtTheLeastCost) {
    sankoff("1 4\nA 0\nB 0\nC 1\nD 1\n;", 2, [](int i, int) { return i == 0 ? 2 : 3; });
    charcodes[0].asymmetric = 1;
    recompute();
    EXPECT_EQ(min(), 2);
    EXPECT_EQ(max(), 4);  // root 0: two changes 0 -> 1
}

TEST_F(SankoffMin, StatesNobodyShowsCostNothing) {
    // Costs |i - j| with taxa in states 0 and 2 only: the tree 0-1-2 or 0-2 costs 2.
    sankoff("1 4\nA 0\nB 0\nC 2\nD 2\n;", 3, [](int i, int j) { return std::abs(i - j); });
    recompute();
    EXPECT_EQ(min(), 2);
    EXPECT_EQ(max(), 4);
}

TEST_F(SankoffMin, PolymorphicTaxonServedByAStateInTheTree) {
    // {1 2} with every other taxon in 0 and unit costs: 0-1 suffices.
    // The first such character tells (to the log only) that the value is approximate.
    sankoff("1 5\nA 0\nB 0\nC 0\nD 0\nE [12]\n;", 3, [](int, int) { return 1; });
    warning = 1;
    sankoff_warned = 0;
    std::string text = recompute();
    EXPECT_NE(text.find("Minimum steps for sankoff polymorphic characters are approximate"),
              std::string::npos)
        << text;
    EXPECT_EQ(recompute(), "");
    warning = 0;
    EXPECT_EQ(min(), 1);
    EXPECT_EQ(max(), 1);
    EXPECT_EQ(charcodes[0].polymorphic, 1u);
    EXPECT_EQ(cell_at(4, 0), 0x6u);  // unit costs put no state between 1 and 2
}

TEST_F(SankoffMin, UserMinimumReplacesTheComputation) {
    sankoff("1 10\nA 0\nB 0\nC 0\nD 0\nE 0\nF 1\nG 1\nH 1\nI 1\nJ 1\n;", 2,
            [](int, int) { return 1; });
    recompute();
    EXPECT_EQ(min(), 1);
    EXPECT_EQ(max(), 5);
    charcodes[0].user_min = 3;
    EXPECT_EQ(recompute(), "");
    EXPECT_EQ(min(), 3);
    EXPECT_EQ(charcodes[0].variable, 1);
    charcodes[0].user_min = 5;
    std::string text = recompute();
    EXPECT_NE(text.find("Maximum possible steps for char. 0 is 5; a user minimum of 5 (or more) "
                        "makes it \"uninformative\""),
              std::string::npos)
        << text;
    EXPECT_EQ(min(), 5);
    EXPECT_EQ(charcodes[0].variable, 0);
}

TEST_F(SankoffMin, AncestralCellLimitsTheRootsOfAsymmetricCharacters) {
    // Changes 0 -> 1 cost 5, 1 -> 0 cost 1. From root 1 the tree costs 1; the ancestral cell
    // (the outgroup's, state 0) leaves only root 0, which costs 5.
    sankoff("1 4\nA 0\nB 0\nC 1\nD 1\n;", 2, [](int i, int) { return i == 0 ? 5 : 1; });
    charcodes[0].asymmetric = 1;
    recompute();
    EXPECT_EQ(min(), 1);
    charcodes[0].ancestral = 1;
    recompute();
    EXPECT_EQ(min(), 5);
    EXPECT_EQ(max(), 10);
}

}  // namespace
