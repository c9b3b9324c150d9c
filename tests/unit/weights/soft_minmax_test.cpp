// Soft optimization of non-additive characters on hand-built trees. Plan: polytomies whose
// multi-state children are met by the singles or need more states (the node set holds every
// smallest choice), a polytomy of missing children, a binary node as Fitch, and min-max mode
// on a bush (the maximum, and no node set written).
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/soft_minmax.h"
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

using namespace zem;

namespace {

class SoftOptimize : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        if (datonlytag) wipe_data();
        test::discrete_cells();  // the node rows below are cells of two bytes
    }
    void TearDown() override {
        for (int n = nt; n < nodz; ++n) matrix[n] = nullptr;
        if (datonlytag) wipe_data();
        just_set_minmax = 0;
    }
    // Five taxa, one character; node 5 gets the listed children and a row of its own.
    void polytomy(const char* rows, std::initializer_list<int> children) {
        test::xread(rows);
        for (int n = nt; n < nodz; ++n) matrix[n] = &node_rows_[n - nt];
        node_rows_[0] = 0x1234;
        int last = -1;
        for (int ch : children) {
            if (last < 0)
                lef[5] = ch;
            else
                sis[last] = ch;
            last = ch;
        }
        sis[last] = -1;
        nodfork[5] = static_cast<int32_t>(children.size());
        nodlist[0] = 5;
        dapost = nullptr;
    }
    uint32_t node_set() const { return node_rows_[0]; }

private:
    uint16_t node_rows_[8] = {};
};

TEST_F(SoftOptimize, SinglesMeetSomeSetsAndOneMoreStateTheRest) {
    polytomy("1 5\nA 0\nB 1\nC [02]\nD [12]\nE [34]\n;", {0, 1, 2, 3, 4});
    EXPECT_EQ(soft_optimize(0, 1), 2.0);
    EXPECT_EQ(node_set(), 0x1Bu);  // {0 1 3 4}: 3 and 4 both meet {3 4}
}

TEST_F(SoftOptimize, NoSinglesAndASmallestSetOfTwo) {
    polytomy("1 5\nA [01]\nB [12]\nC [02]\nD ?\nE ?\n;", {0, 1, 2, 3, 4});
    EXPECT_EQ(soft_optimize(0, 1), 1.0);
    EXPECT_EQ(node_set(), 0x7u);  // every pair of the three states meets all three cells
}

TEST_F(SoftOptimize, MissingChildrenOnly) {
    polytomy("1 5\nA ?\nB ?\nC ?\nD 0\nE 1\n;", {0, 1, 2});
    EXPECT_EQ(soft_optimize(0, 1), 0.0);
    EXPECT_EQ(node_set(), MISSING);
}

TEST_F(SoftOptimize, BinaryNodeIsFitch) {
    polytomy("1 5\nA [01]\nB 2\nC 0\nD 0\nE 0\n;", {0, 1});
    EXPECT_EQ(soft_optimize(0, 1), 1.0);
    EXPECT_EQ(node_set(), 0x7u);
    polytomy("1 5\nA [01]\nB [12]\nC 0\nD 0\nE 0\n;", {0, 1});
    EXPECT_EQ(soft_optimize(0, 1), 0.0);
    EXPECT_EQ(node_set(), 0x2u);
}

TEST_F(SoftOptimize, MinMaxModeOnABush) {
    polytomy("1 5\nA 0\nB 0\nC 1\nD [12]\nE ?\n;", {0, 1, 2, 3, 4});
    just_set_minmax = 1;
    EXPECT_EQ(soft_optimize(0, 1), 1.0);
    EXPECT_EQ(charcodes[0].max_steps, 2);
    EXPECT_EQ(node_set(), 0x1234u);  // min-max mode writes no node set
    // Two taxa make a binary bush: the maximum is still set.
    polytomy("1 5\nA 0\nB 1\nC 1\nD 1\nE 1\n;", {0, 1});
    just_set_minmax = 1;
    EXPECT_EQ(soft_optimize(0, 1), 1.0);
    EXPECT_EQ(charcodes[0].max_steps, 1);
}

}  // namespace
