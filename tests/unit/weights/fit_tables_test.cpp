// The fit tables. Plan: the report form's size from the taxa (and from a user function's
// room), from characters that can take more extra steps (internal steps included, additive
// characters too), and inside a sector recursion; its values for a few concavities; a user
// weighting function copied and held at its last value; the cost of a constant-weight step,
// with the warning when a user function must round it. Then the scratch copy that leaves the
// report form alone; the search form with its step offset, fit differences and constant-weight
// tables; one character's own tables (own concavity, stretched user function); the note of a
// dropped user function; and user functions redefined while full optimization is set up.
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "search/sectors.h"
#include "engine/fullopt_support.h"
#include "engine/weighting_state.h"
#include "test_support.h"
#include "weights/fit_tables.h"
#include "weights/vodu_cmd.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class FitTables : public ::testing::Test {
protected:
    // The weighting settings here are those of a fresh start, whatever earlier tests of the
    // program left (the constant-weight step of "xvodu", for one). A character's own tables
    // are refused to members of weighting sets: the membership array a preparation made in an
    // earlier test lies in arena memory given back since, and what is there now must not make
    // the characters here members.
    void SetUp() override {
        reset();
        xdovodu_isinset_true = nullptr;
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        reset();
    }
    static void reset() {
        dovodu = 0;
        konk = 3.0;
        xdovodu_stat = 0;
        xdovodu_eqsteps = xdovodu_user_factor = xdovodu_factor = 0.0;
        userdef_weighting_func = 0;
        multik_is_on = 0;
        ss_recurse_level = 0;
        steps_offset = 0;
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
    static void settle() { test::recount_minmax(); }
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

TEST_F(FitTables, ScratchCopyLeavesTheReportFormAlone) {
    read_ten(true);
    ASSERT_EQ(build_weight_table(0), 5);
    double* locked = fitf;
    weight_table_rec t = scratch_weight_table(1);
    EXPECT_EQ(t.h, 7);
    EXPECT_NE(t.fit, locked);
    for (int i = 0; i <= 7; ++i) EXPECT_DOUBLE_EQ(t.fit[i], i / (3.0 + i)) << i;
    EXPECT_EQ(fitf, locked);
    EXPECT_EQ(globmaxh, 5);
    EXPECT_EQ(userdef_fit_size, 6);
    // The constant-weight step is computed for the copy, not stored.
    xdovodu_stat = 1;
    xdovodu_user_factor = 1.0;
    xdovodu_factor = 9.0;
    EXPECT_DOUBLE_EQ(scratch_weight_table(1).xfactor, 0.25);
    EXPECT_EQ(xdovodu_factor, 9.0);
}

TEST_F(FitTables, SearchFormWithAStepOffset) {
    read_ten(false);
    ASSERT_EQ(build_weight_table(0), 5);
    double* report = fitf;
    // Minima of 2 and 1 steps; the second character carries 3 steps outside the packed tree.
    const fit_slot_rec slots[] = {{2, 2}, {1, 4}, {0, 0}};
    build_fit_tables(slots, 3, 10);
    EXPECT_EQ(get_steps_offset(), 2);
    EXPECT_EQ(search_fit_entries, 2 + 1 + 10 + 3);
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(search_fitf[i], 0.0) << i;
        EXPECT_EQ(fitdiff_table[i < 2 ? i : 0], 0.0) << i;
    }
    EXPECT_DOUBLE_EQ(search_fitf[3], 0.25);
    EXPECT_DOUBLE_EQ(fitdiff_table[2], 0.25);
    for (int i = 3; i + 1 < search_fit_entries; ++i) {
        int h = i - 2;
        EXPECT_DOUBLE_EQ(search_fitf[i], h / (3.0 + h)) << i;
        EXPECT_DOUBLE_EQ(fitdiff_table[i], search_fitf[i + 1] - search_fitf[i]) << i;
    }
    EXPECT_EQ(xfitf, nullptr);
    // The report form is another table.
    EXPECT_EQ(fitf, report);
    EXPECT_EQ(globmaxh, 5);
    // No positive minimum: no offset.
    const fit_slot_rec flat[] = {{0, 0}};
    build_fit_tables(flat, 1, 10);
    EXPECT_EQ(steps_offset, 0);
    EXPECT_EQ(search_fit_entries, 11);
    EXPECT_DOUBLE_EQ(search_fitf[1], 0.25);
}

TEST_F(FitTables, SearchFormOfAUserFunctionAndOfConstantWeights) {
    read_ten(true);
    const double user[] = {0, 1, 1.5, 1.75, 1.875};
    for (int i = 0; i < 5; ++i) userdef_fitf[i] = user[i];
    userdef_fit_size = 5;
    userdef_weighting_func = 1;
    xdovodu_stat = 1;
    xdovodu_user_factor = 2.0;
    xdovodu_eqsteps = 1;
    const fit_slot_rec slots[] = {{1, 1}};
    build_fit_tables(slots, 1, 10);
    ASSERT_EQ(steps_offset, 1);
    EXPECT_EQ(search_fitf[1], 0.0);
    for (int h = 1; h < 5; ++h) EXPECT_EQ(search_fitf[1 + h], user[h]) << h;
    EXPECT_EQ(search_fitf[search_fit_entries - 1], 1.875);  // held at the last value
    EXPECT_DOUBLE_EQ(fitdiff_table[1], 1.0);
    EXPECT_DOUBLE_EQ(fitdiff_table[2], 0.5);
    // The second step of the user function, twice: 1.0 per constant-weight step.
    EXPECT_DOUBLE_EQ(xdovodu_factor, 1.0);
    ASSERT_NE(xfitf, nullptr);
    EXPECT_EQ(xfitf[1], 0.0);
    EXPECT_EQ(xfitdif[0], 0.0);
    for (int i = 2; i < search_fit_entries; ++i) {
        EXPECT_DOUBLE_EQ(xfitf[i], i - 1.0) << i;
        EXPECT_DOUBLE_EQ(xfitdif[i - 1], 1.0) << i;
    }
    // Without a user function: the implied cost of the step after eqsteps extra steps.
    userdef_weighting_func = 0;
    xdovodu_eqsteps = 0;
    xdovodu_user_factor = 1.0;
    build_fit_tables(slots, 1, 10);
    EXPECT_DOUBLE_EQ(xdovodu_factor, 0.25);
    EXPECT_DOUBLE_EQ(xfitf[3], 0.5);
}

TEST_F(FitTables, OwnConcavityOfOneCharacter) {
    read_ten(true);  // one character: at most 4 steps
    multik_userk[0] = 1.0;
    double* t = nullptr;
    ASSERT_EQ(char_fit_tables(&t, 0, nullptr), 5);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_DOUBLE_EQ(t[1], 0.25);
    EXPECT_DOUBLE_EQ(t[2], 2.0 / 3 * 0.5);  // 0.4 under the default table
    EXPECT_DOUBLE_EQ(t[4], 0.8 * 0.5);
    // No own concavity: the default function.
    multik_userk[0] = -1.0;
    char_fit_tables(&t, 0, nullptr);
    EXPECT_DOUBLE_EQ(t[2], 0.4);
    // Search form, offset 2.
    multik_userk[0] = 1.0;
    steps_offset = 2;
    double* diff = nullptr;
    ASSERT_EQ(char_fit_tables(&t, 0, &diff), 7);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[2], 0.0);
    EXPECT_DOUBLE_EQ(t[3], 0.25);
    EXPECT_DOUBLE_EQ(diff[2], 0.25);
    EXPECT_DOUBLE_EQ(diff[5], t[6] - t[5]);
    // Constant-weight characters and inactive ones get no table.
    xdovodu_fixwt_user[0] = 1;
    EXPECT_EQ(char_fit_tables(&t, 0, &diff), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(diff, nullptr);
    xdovodu_fixwt_user[0] = 0;
    charcodes[0].active = 0;
    EXPECT_EQ(char_fit_tables(&t, 0, nullptr), 0);
}

TEST_F(FitTables, UserFunctionStretchedForOneCharacter) {
    read_ten(true);
    const double user[] = {0, 1, 1.5, 1.75, 1.875, 1.9375, 1.96875, 1.984375};
    for (int i = 0; i < 8; ++i) userdef_fitf[i] = user[i];
    userdef_fit_size = 8;
    userdef_weighting_func = 1;
    double* t = nullptr;
    // Its own concavity equal to the reference: the user function itself.
    multik_userk[0] = 3.0;
    ASSERT_EQ(char_fit_tables(&t, 0, nullptr), 5);
    for (int j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(t[j], user[j]) << j;
    // Half the reference: each step of the character takes two steps of the function.
    multik_userk[0] = 1.5;
    char_fit_tables(&t, 0, nullptr);
    EXPECT_DOUBLE_EQ(t[1], 1.0);
    EXPECT_DOUBLE_EQ(t[2], 1.25);
    EXPECT_DOUBLE_EQ(t[3], 1.3125);
    EXPECT_DOUBLE_EQ(t[4], 1.328125);
}

TEST_F(FitTables, NoteWhenANewDataSetDropsTheUserFunction) {
    read_ten(true);
    std::string text;
    {
        test::capture out;
        reset_weighting_function();
        text = out.text();
    }
    EXPECT_EQ(text, "");
    userdef_weighting_func = 1;
    konk = 4.5;
    {
        test::capture out;
        reset_weighting_function();
        text = out.text();
    }
    EXPECT_EQ(userdef_weighting_func, 0);
    EXPECT_NE(text.find("Note: weighting function re-set to default (k=4.50000)\n"),
              std::string::npos)
        << text;
}

// Full optimization set up under one user function, then the function redefined: the next
// score must use the new function, and nothing may read the tables of the old set-up after the
// memory of the redefining command went back to the arena.
class UserFunctionUnderLock : public test::FullOptBase {
protected:
    double score(test::tree_vec& t) {
        prepare();
        return full_tree_score(t.data());
    }
    // What the end of a command does to the low end, then garbage where the tables were.
    static void end_of_command() {
        ram_reset_low();
        uint64_t n = 4096;
        if (ram_free_bytes() < 8 * n + 64) n = (ram_free_bytes() - 64) / 8;
        double* junk = ram_low_array<double>(n);
        for (uint64_t i = 0; i < n; ++i) junk[i] = -1e300;
        ram_reset_low();
    }
    static bool vodu(const char* text) {
        bool done = false;
        test::run_handler(cmd_vodu, text, &done);
        return done;
    }
};

TEST_F(UserFunctionUnderLock, RedefinedTwiceThenScored) {
    dovodu = 1;
    discrete("3 10\nA 000\nB 001\nC 010\nD 011\nE 100\nF 101\nG 110\nH 111\nI 012\n"
             "J 102\n;");
    test::tree_vec t = tree("(A (B (C (D (E (F (G (H (I J)))))))));");
    EXPECT_DOUBLE_EQ(score(t), 1.25);  // 1, 3 and 3 extra steps under k = 3
    ASSERT_TRUE(vodu("[ 1 1 1 1 1 1 1 ;"));
    end_of_command();
    EXPECT_DOUBLE_EQ(score(t), 7.0);
    ASSERT_TRUE(ram_tag_holds_lock(&opttag));
    ASSERT_TRUE(vodu("[ 2 1 1 1 1 1 1 ;"));
    end_of_command();
    ASSERT_TRUE(vodu("[ 1 0 0 0 0 0 0 ;"));
    end_of_command();
    EXPECT_DOUBLE_EQ(score(t), 3.0);
    // Reports and refused definitions leave the locked tables as they are.
    double* locked = fitf;
    int size = globmaxh;
    ASSERT_TRUE(ram_tag_holds_lock(&opttag));
    EXPECT_TRUE(vodu("| 3 ;"));
    EXPECT_TRUE(vodu("& 0 ;"));
    EXPECT_FALSE(vodu("[ 1 x ;"));
    EXPECT_FALSE(vodu("| 99 ;"));
    end_of_command();
    EXPECT_TRUE(ram_tag_holds_lock(&opttag));
    EXPECT_EQ(fitf, locked);
    EXPECT_EQ(globmaxh, size);
    EXPECT_DOUBLE_EQ(full_tree_score(t.data()), 3.0);
    // Dropping the function releases the set-up too.
    ASSERT_TRUE(vodu("] ;"));
    EXPECT_FALSE(ram_tag_holds_lock(&opttag));
    end_of_command();
    EXPECT_DOUBLE_EQ(score(t), 1.25);
}

}  // namespace
