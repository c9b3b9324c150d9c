// The fit table between searches. Plan: its size from the taxa (and from a user function's
// room), from characters that can take more extra steps (internal steps included, additive
// characters too), and inside a sector recursion; its values for a few concavities; a user
// weighting function copied and held at its last value; the cost of a constant-weight step,
// with the warning when a user function must round it.
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "search/sectors.h"
#include "test_support.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class FitTables : public ::testing::Test {
protected:
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        konk = 3.0;
        xdovodu_stat = 0;
        xdovodu_eqsteps = xdovodu_user_factor = xdovodu_factor = 0.0;
        userdef_weighting_func = 0;
        ss_recurse_level = 0;
        warning = 0;
    }
    // Ten taxa and one two-state character (at most 4 steps), read with implied weighting
    // on or off.
    static void read_ten(bool implied) {
        test::init();  // start-up turns implied weighting off
        dovodu = implied;
        test::read_matrix("1 10\nA 0\nB 0\nC 0\nD 0\nE 0\nF 0\nG 1\nH 1\nI 1\nJ 1\n;", 2);
        settle();
    }
    static void settle() {
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
        ccodetag = 0;
        test::capture out;
        calc_minmax_steps();
    }
};

TEST_F(FitTables, TenTaxaUnderTheDefaultConcavity) {
    read_ten(false);
    EXPECT_EQ(build_weight_table(0), 5);
    const double want[] = {0, 0.25, 0.4, 0.5, 4.0 / 7, 0.625};
    for (int i = 0; i <= 5; ++i) EXPECT_DOUBLE_EQ(fitf[i], want[i]) << i;
    EXPECT_EQ(userdef_fit_size, 6);
    EXPECT_EQ(globmaxh, 5);
}

TEST_F(FitTables, ValuesForOtherConcavities) {
    read_ten(false);
    for (double k : {0.5, 1.0, 10.0, 1000.0}) {
        konk = k;
        int h = build_weight_table(0);
        ASSERT_EQ(h, 5);
        EXPECT_EQ(fitf[0], 0.0);
        for (int i = 1; i <= h; ++i) EXPECT_DOUBLE_EQ(fitf[i], i / (k + i)) << k << " " << i;
    }
    konk = 1.0;
    build_weight_table(0);
    EXPECT_DOUBLE_EQ(fitf[1], 0.5);
    EXPECT_DOUBLE_EQ(fitf[3], 0.75);
}

TEST_F(FitTables, RoomOfAUserFunction) {
    read_ten(true);
    ASSERT_NE(userdef_fitf, nullptr);
    EXPECT_EQ(build_weight_table(1), 7);  // floor(30 / 4)
    EXPECT_EQ(build_weight_table(0), 5);
    read_ten(false);  // no user function can exist
    EXPECT_EQ(build_weight_table(1), 5);
}

TEST_F(FitTables, CharactersThatCanTakeMoreExtraSteps) {
    // Character 0: ten states, one per taxon (minimum 9, maximum 9); 1: two states.
    test::read_matrix("2 10\nA 00\nB 10\nC 20\nD 30\nE 40\nF 50\nG 61\nH 71\nI 81\nJ 91\n;", 2);
    settle();
    EXPECT_EQ(build_weight_table(0), 5);
    charcodes[1].internal_steps = 6;  // 4 - 1 + 6
    EXPECT_EQ(build_weight_table(0), 9);
    charcodes[1].active = 0;
    EXPECT_EQ(build_weight_table(0), 5);
    // An additive character's columns carry its internal steps too (at most 5 steps each).
    charcodes[0].additive = 1;
    charcodes[0].internal_steps = 4;
    EXPECT_EQ(build_weight_table(0), 9);
    EXPECT_DOUBLE_EQ(fitf[9], 9 / 12.0);
}

TEST_F(FitTables, SectorRecursionKeepsTheWholeDataSize) {
    read_ten(false);
    globmaxh = 12;
    ss_recurse_level = 1;
    EXPECT_EQ(build_weight_table(0), 12);
    EXPECT_DOUBLE_EQ(fitf[12], 0.8);
    EXPECT_EQ(globmaxh, 12);
    ss_recurse_level = 0;
    EXPECT_EQ(build_weight_table(0), 5);
    EXPECT_EQ(globmaxh, 5);
}

TEST_F(FitTables, UserFunctionIsCopiedAndHeldAtItsLastValue) {
    read_ten(true);
    const double user[] = {0, 1, 1.8, 2.4, 2.8};
    for (int i = 0; i < 5; ++i) userdef_fitf[i] = user[i];
    userdef_fit_size = 5;
    userdef_weighting_func = 1;
    EXPECT_EQ(build_weight_table(1), 7);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fitf[i], user[i]);
    EXPECT_EQ(fitf[5], 2.8);
    EXPECT_EQ(fitf[7], 2.8);
    EXPECT_EQ(userdef_fit_size, 5);  // left as the function has it
}

TEST_F(FitTables, CostOfAConstantWeightStep) {
    read_ten(true);
    xdovodu_stat = 1;
    xdovodu_user_factor = 1.0;
    build_weight_table(0);
    EXPECT_DOUBLE_EQ(xdovodu_factor, 0.25);  // the first step under k = 3
    xdovodu_eqsteps = 2.5;
    xdovodu_user_factor = 2.0;
    build_weight_table(0);
    EXPECT_DOUBLE_EQ(xdovodu_factor, (3.5 / 6.5 - 2.5 / 5.5) * 2.0);
    EXPECT_EQ(xdovodu_eqsteps, 2.5);
}

TEST_F(FitTables, ConstantWeightStepUnderAUserFunction) {
    read_ten(true);
    const double user[] = {0, 1, 1.8, 2.4, 2.8, 3.0, 3.1, 3.15};
    for (int i = 0; i < 8; ++i) userdef_fitf[i] = user[i];
    userdef_fit_size = 8;
    userdef_weighting_func = 1;
    xdovodu_stat = 1;
    xdovodu_user_factor = 1.0;
    xdovodu_eqsteps = 2;
    build_weight_table(0);
    EXPECT_DOUBLE_EQ(xdovodu_factor, 0.6);
    // Not an integer: rounded down, with the warning.
    xdovodu_eqsteps = 1.5;
    std::string text;
    {
        test::capture out;
        build_weight_table(0);
        text = out.text();
    }
    EXPECT_NE(text.find("Weighting function defined only for integer steps --will round factor "
                        "between 1-2"),
              std::string::npos)
        << text;
    EXPECT_DOUBLE_EQ(xdovodu_factor, 0.8);
    // Too large for the table (h = 5): lowered to h - 2 and kept.
    xdovodu_eqsteps = 9;
    build_weight_table(0);
    EXPECT_EQ(xdovodu_eqsteps, 3.0);
    EXPECT_DOUBLE_EQ(xdovodu_factor, 0.4);
}

}  // namespace
