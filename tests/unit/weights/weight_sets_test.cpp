// Weighting sets and their arithmetic. Plan: the set fit and the members' shares of it (a set
// of 4 with 2 steps, a set with no homoplasy); the missing-entry concavities of characters and
// sets (half the entries observed, the cap, equalized concavities); the concavity matching a
// weight ratio; renumbering and matching of sets (an empty set, a set whose only active member
// weighs 0); the constant-weight characters written back as a command; the sets' own tables
// under a user weighting function; a full optimization with a set, checked against the set
// fit of its members' homoplasy.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "test_support.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include "weights/binary_matrix.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

using namespace zem;

namespace {

class WeightSets : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        reset();
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        reset();
    }
    static void reset() {
        dovodu = 0;
        xdovodu_stat = 0;
        multik_is_on = 0;
        multik_missfactor = 0.5;
        multik_maxprop = 5.0;
        multik_equalize = 0;
        userdef_weighting_func = 0;
        konk = 3.0;
        xdovodu_numpacksets = 0;
    }
    // Reads the matrix with implied weighting on, so the arrays of the sets exist.
    static void read(const char* text) {
        dovodu = 1;
        test::read_matrix(text);
        test::recount_minmax();
    }
    static void define_set(std::initializer_list<int> chars, int s) {
        for (int c : chars) xdovodu_isinset_user[c] = s;
        if (s >= xdovodu_numsets) xdovodu_numsets = s + 1;
    }
    // Ten taxa, one character observed in the first `observed` of them.
    static std::string partly_observed(int observed) {
        std::string text = "1 10\n";
        for (int t = 0; t < 10; ++t) {
            text += static_cast<char>('A' + t);
            text += t >= observed ? " ?\n" : t % 2 ? " 1\n" : " 0\n";
        }
        return text + ";";
    }
};

TEST_F(WeightSets, SetFitAndShares) {
    // n = 4, H = 2 under k = 3: 4 (1/2)/(3 + 1/2).
    EXPECT_NEAR(set_fit_value(4, 2, -1, 1, false), 4 * 0.5 / 3.5, 1e-12);
    // A concavity of the set's own, with its factor (k + 1)/(konk + 1).
    EXPECT_NEAR(set_fit_value(4, 2, 1, 0.5, true), 4 * 0.5 * 0.5 / 1.5, 1e-12);
    EXPECT_EQ(set_fit_value(4, 0, -1, 1, false), 0.0);

    read("3 4\nA 000\nB 011\nC 101\nD 110\n;");
    xdovodu_stat = 1;
    define_set({0, 1}, 0);
    xdovodu_numpacksets = 1;
    xdovodu_setlist[0] = weight_set_rec{};
    xdovodu_setlist[0].n = 4;
    int32_t membership[4] = {0, 0, -1, -1};
    xdovodu_isinset_true = membership;
    xvodu_select_set_values();
    add_set_homoplasy(0, 0, 1.5);
    add_set_homoplasy(1, 0, 0.5);
    double fit = xvodu_sets_fit();
    EXPECT_NEAR(fit, 4 * 0.5 / 3.5, 1e-12);
    EXPECT_NEAR(xdovodu_setlist[0].fit, fit, 1e-12);
    EXPECT_NEAR(charcodes[0].score, fit * 0.75, 1e-12);  // 0.4286
    EXPECT_NEAR(charcodes[1].score, fit * 0.25, 1e-12);
    // No homoplasy: every member's share is 0.
    xvodu_select_set_values();
    EXPECT_EQ(xvodu_sets_fit(), 0.0);
    EXPECT_EQ(charcodes[0].score, 0.0);
    EXPECT_EQ(charcodes[1].score, 0.0);
    xdovodu_isinset_true = nullptr;
}

TEST_F(WeightSets, MissingEntryConcavities) {
    struct scenario {
        int observed;
        double f, cap;
        double k;  // expected under konk 3
    } cases[] = {
        {5, 0.5, 5, 2.0},   // p = 5 + 0.5 * 5 = 7.5, r = 2/3
        {1, 1.0, 5, 0.6},   // obs/p = 0.1, raised to 1/5 by the cap
        {10, 0.5, 5, 3.0},  // nothing missing
        {2, 0.5, 2, 1.5},   // 2/6 raised to 1/2
    };
    for (const auto& s : cases) {
        read(partly_observed(s.observed).c_str());
        multik_missfactor = s.f;
        multik_maxprop = s.cap;
        set_extended_iw_concavities();
        EXPECT_NEAR(multik_userk[0], s.k, 1e-12) << s.observed << " observed";
        wipe_data();
    }
    // Concavities matched on relative step costs: r = 2/3 scales the step axis by 1.5.
    read(partly_observed(5).c_str());
    multik_equalize = 1;
    set_extended_iw_concavities();
    EXPECT_DOUBLE_EQ(multik_userk[0], concavity_for_weight_ratio(3, 1.5));
    EXPECT_LT(multik_userk[0], 3.0);
    multik_equalize = 0;
    wipe_data();
    // With f = 0 the model does nothing.
    read(partly_observed(5).c_str());
    multik_missfactor = 0;
    multik_userk[0] = 7.0;
    set_extended_iw_concavities();
    EXPECT_EQ(multik_userk[0], 7.0);
}

TEST_F(WeightSets, MissingEntriesOfASetAndItsMembers) {
    // Two characters of one set: 8 of the 10 possible entries observed in all, f = 0.5:
    // p = 8 + 0.5 * 2 = 9, r = 8/9; a constant-weight character gets none.
    read("3 5\nA 000\nB 1?1\nC 0?0\nD 111\nE 101\n;");
    define_set({0, 1}, 0);
    xdovodu_fixwt_user[2] = 1;
    set_extended_iw_concavities();
    double k = 3.0 * 8 / 9;
    EXPECT_EQ(xdovodu_numpacksets, 1);
    EXPECT_NEAR(xdovodu_setlist[0].k, k, 1e-12);
    EXPECT_NEAR(xdovodu_setlist[0].kfactor, (k + 1) / 4, 1e-12);
    EXPECT_NEAR(multik_userk[0], k, 1e-12);
    EXPECT_NEAR(multik_userk[1], k, 1e-12);
    EXPECT_EQ(multik_userk[2], -1.0);
}

TEST_F(WeightSets, ConcavityForWeightRatio) {
    EXPECT_EQ(concavity_for_weight_ratio(3, 1.000005), 3.0);
    // Twice the homoplasy: a lower concavity whose step costs match better than the start.
    double k = concavity_for_weight_ratio(3, 2);
    EXPECT_GT(k, 1.0);
    EXPECT_LT(k, 2.0);
    EXPECT_LT(std::fabs(weight_ratio_mismatch(k, 3, 2)),
              std::fabs(weight_ratio_mismatch(0.75 * 3 / 2, 3, 2)));
    EXPECT_LT(std::fabs(weight_ratio_mismatch(k, 3, 2)), 5.0);
    // The same concavity matches itself.
    EXPECT_NEAR(weight_ratio_mismatch(3, 3, 1), 0.0, 1e-12);
    // Under a user weighting function the axis is simply scaled.
    read("1 4\nA 0\nB 0\nC 1\nD 1\n;");
    userdef_weighting_func = 1;
    EXPECT_DOUBLE_EQ(concavity_for_weight_ratio(3, 2), 1.5);
}

TEST_F(WeightSets, RenumberAndMatch) {
    read("5 4\nA 00000\nB 01010\nC 10101\nD 11111\n;");
    // Three sets, the middle one empty: set 2 becomes set 1.
    define_set({0, 1}, 0);
    define_set({3, 4}, 2);
    renumber_weighting_sets();
    EXPECT_EQ(xdovodu_numsets, 2);
    EXPECT_EQ(xdovodu_isinset_user[3], 1);
    EXPECT_EQ(xdovodu_isinset_user[4], 1);
    EXPECT_EQ(xdovodu_isinset_user[2], -1);
    // A set whose only active member weighs 0 gets no packed record and shifts nothing.
    charcodes[3].active = 0;
    charcodes[4].weight = 0;
    define_set({3, 4}, 1);
    define_set({2}, 2);
    match_weighting_sets();
    EXPECT_EQ(xdovodu_matchsets[0], 0);
    EXPECT_EQ(xdovodu_matchsets[1], -1);
    EXPECT_EQ(xdovodu_matchsets[2], 1);
    EXPECT_EQ(xdovodu_numpacksets, 2);
}

TEST_F(WeightSets, ConstantWeightsWrittenAsACommand) {
    read("8 4\nA 00000000\nB 01010101\nC 10101010\nD 11111111\n;");
    xdovodu_eqsteps = 3;
    xdovodu_user_factor = 1;
    for (int c : {0, 4, 7}) xdovodu_fixwt_user[c] = 1;
    define_set({1, 2}, 0);
    test::capture out;
    write_weighting_sets();
    EXPECT_EQ(out.text(), "xvodu /3.000000x1.000000  \n"
                          "        0      4      7 ; \n"
                          "xvodu [      1      2 ; \n");
}

TEST_F(WeightSets, SetTablesUnderAUserFunction) {
    // A linear user function (every step costs 1): a set of n = 2 and m = 6 is scored as two
    // characters of half its homoplasy each, which is linear again.
    read("2 8\nA 00\nB 00\nC 01\nD 01\nE 10\nF 10\nG 11\nH 11\n;");
    for (int j = 0; j < 7; ++j) userdef_fitf[j] = j;
    userdef_fit_size = 7;
    userdef_weighting_func = 1;
    xdovodu_stat = 1;
    define_set({0, 1}, 0);
    xdovodu_numpacksets = 1;
    xdovodu_setlist[0] = weight_set_rec{};
    xdovodu_setlist[0].n = 2;
    xdovodu_setlist[0].m = 6;
    char* mark = ram_low_mark();
    extrapolate_sets();
    ASSERT_NE(xdovodu_setlist[0].fit_table, nullptr);
    for (int i = 0; i <= 6; ++i) EXPECT_NEAR(xdovodu_setlist[0].fit_table[i], i, 1e-9) << i;
    xdovodu_setlist[0].fit_table = nullptr;
    ram_release_low(mark);
}

TEST_F(WeightSets, FullOptimizationOfASet) {
    // On (A,(B,(C,D))) each character takes 2 steps, one extra: characters 0 and 1 form a set
    // of n = 2 and H = 2, fit 2 (1)/(3 + 1) = 0.5; character 2 alone costs 1/(3 + 1).
    read("3 4\nA 000\nB 111\nC 010\nD 101\n;");
    define_set({0, 1}, 0);
    xdovodu_stat = 1;
    bool done = false;
    test::run_handler(cmd_tread, "(A (B (C D)));", &done);
    ASSERT_TRUE(done);
    ram_unlock(&opttag);
    {
        test::capture out;
        prepare_optimization();
    }
    double score = full_tree_score(mem_tree[trees_in_mem - 1]);
    ASSERT_EQ(xdovodu_numpacksets, 1);
    EXPECT_EQ(xdovodu_setlist[0].h, 2.0);
    EXPECT_EQ(charcodes[0].scored_steps, 1u);
    EXPECT_NEAR(xdovodu_setlist[0].fit, 0.5, 1e-12);
    EXPECT_NEAR(score, 0.75, 1e-12);
    EXPECT_NEAR(charcodes[0].score, 0.25, 1e-12);
    EXPECT_NEAR(charcodes[1].score, 0.25, 1e-12);
    EXPECT_NEAR(charcodes[2].score, 0.25, 1e-12);
    // Character 2 of constant weight at the cost of a first step, times 2.
    xdovodu_fixwt_user[2] = 1;
    xdovodu_eqsteps = 0;
    xdovodu_user_factor = 2;
    ram_unlock(&opttag);
    {
        test::capture out;
        prepare_optimization();
    }
    EXPECT_NEAR(full_tree_score(mem_tree[trees_in_mem - 1]), 0.5 + 2 * 0.25, 1e-12);
    ram_unlock(&opttag);
}

}  // namespace
