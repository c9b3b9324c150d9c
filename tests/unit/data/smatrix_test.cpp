// Step-matrices. Plan: the three ways of naming a matrix at its definition; statements set one
// or both directions, state 31 included, and a number of two digits is two symbols; a failed
// definition leaves its matrix undefined; the listing and the saved form, which reads back to
// the same matrices; applying by number and by name (abbreviations, the ambiguous one takes
// the lowest number) copies costs, marks only Sankoff characters stale and refreshes the
// state-tree flag; the refusals; the ban of unobserved states.
#include "data/smatrix.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

class Smatrix : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(defstepmat, 0, sizeof defstepmat);
        std::memset(stepmatrixname, 0, sizeof stepmatrixname);
        // Character 0 shows states 0 and 2 of three; character 1 states 0-3; character 2 0-1.
        test::read_matrix("3 4\nA 000\nB 211\nC 021\nD 230\n;", 4);
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        std::memset(defstepmat, 0, sizeof defstepmat);
        user_maxstate = 0;
    }
    static std::string run(const char* text, bool* completed = nullptr) {
        return test::run_handler(cmd_smatrix, text, completed);
    }
    static std::string refusal(const char* text) {
        bool done = true;
        std::string out = run(text, &done);
        EXPECT_FALSE(done) << text;
        return out.substr(0, out.find('\n'));
    }
    static bool unit_costs(int m, int size) {
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j)
                if (stepmatrix[m][i][j] != (i == j ? 0 : 1)) return false;
        return true;
    }
};

TEST_F(Smatrix, DefinitionNames) {
    std::strcpy(stepmatrixname[3], "Kept");
    run("=3;");
    EXPECT_TRUE(defstepmat[3]);
    EXPECT_STREQ(stepmatrixname[3], "Kept");
    EXPECT_TRUE(unit_costs(3, 32));
    run("=4 ();");
    EXPECT_STREQ(stepmatrixname[4], "StepMatrix_4");
    run("=5 ( Dollo );");
    EXPECT_STREQ(stepmatrixname[5], "Dollo");
    run("=6 (ThisNameIsMuchLongerThanThirtyOneCharacters) 0>1 4;");
    EXPECT_STREQ(stepmatrixname[6], "ThisNameIsMuchLongerThanThirtyO");
    EXPECT_EQ(stepmatrix[6][0][1], 4);
}

TEST_F(Smatrix, StatementsSetOneOrBothDirections) {
    run("=1 0>1 5 0/2 6 [12]>3 i V>0 7 0>V 8;");
    EXPECT_EQ(stepmatrix[1][0][1], 5);
    EXPECT_EQ(stepmatrix[1][1][0], 1);
    EXPECT_EQ(stepmatrix[1][0][2], 6);
    EXPECT_EQ(stepmatrix[1][2][0], 6);
    EXPECT_EQ(stepmatrix[1][1][3], 1000);
    EXPECT_EQ(stepmatrix[1][2][3], 1000);
    EXPECT_EQ(stepmatrix[1][3][2], 1);
    EXPECT_EQ(stepmatrix[1][31][0], 7);
    EXPECT_EQ(stepmatrix[1][0][31], 8);
    EXPECT_EQ(stepmatrix[1][0][0], 0);
    // "?" stands for every state, 31 included.
    run("=2 ?>0 9;");
    for (int s = 1; s < 32; ++s) EXPECT_EQ(stepmatrix[2][s][0], 9) << s;
    EXPECT_EQ(stepmatrix[2][0][0], 0);
}

TEST_F(Smatrix, RefusalsOfDefinitions) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"=1 12>3 1;", "Error: found symbol 2 when reading transformation costs "},
        {"=1 0=1 2;", "Error: found symbol = when reading transformation costs "},
        {"=1 0>1;", "Syntax error in definition of transformation costs "},
        {"=1 0>1 x;", "Syntax error in definition of transformation costs "},
        {"=1 0>[12/] 1;", "Error: found symbol / when reading transformation costs "},
        {"=32;", "Can't have more than 32 step-matrices defined "},
        {"=;", "Can't have more than 32 step-matrices defined "},
        {"x;", "Must use \"=N (name) costs;\" or \"+name chars.;\" "},
        {"&;", "Must name characters before combining inapplicables "},
    };
    for (const auto& k : cases) EXPECT_EQ(refusal(k.text), k.message) << k.text;
    // The failed definition keeps what it read, its name, and stays undefined.
    refusal("=7 (Half) 0>1 3 0>2 x;");
    EXPECT_FALSE(defstepmat[7]);
    EXPECT_STREQ(stepmatrixname[7], "Half");
    EXPECT_EQ(stepmatrix[7][0][1], 3);
    EXPECT_EQ(refusal("+7 0;"), "No step-matrix number 7 has been defined ");
}

TEST_F(Smatrix, ListingAndSavedForm) {
    // The widest character shows four states: entries for states 0-3.
    run("=0 (Dollo) 0>1 5 3/1 2;");
    run("=2;");
    EXPECT_EQ(run(";"), "Step-matrix 0 (Dollo):  \n"
                        "      0>1  5     0/2  1     0/3  1     1>0  1     1/2  1     1/3  2    \n"
                        "      2/3  1    \n"
                        "Step-matrix 2 ():  \n"
                        "      0/1  1     0/2  1     0/3  1     1/2  1     1/3  1     2/3  1    \n"
                        "     \n");
    std::string saved = run("*;");
    EXPECT_EQ(saved, "smatrix =0 (Dollo) \n"
                     "      0>1  5     0/2  1     0/3  1     1>0  1     1/2  1     1/3  2    \n"
                     "      2/3  1   ; \n"
                     "smatrix =2 () \n"
                     "      0/1  1     0/2  1     0/3  1     1/2  1     1/3  1     2/3  1    \n"
                     "    ; \n");
    // The saved text reads back to the same matrix.
    int32_t was[32][32];
    std::memcpy(was, stepmatrix[0], sizeof was);
    run("=0 (Other) 0/1 9;");
    std::string first = saved.substr(8, saved.find(';') - 8);
    run((first + ";").c_str());
    EXPECT_EQ(std::memcmp(was, stepmatrix[0], sizeof was), 0);
    EXPECT_STREQ(stepmatrixname[0], "Dollo");
}

TEST_F(Smatrix, EntryLayoutAboveNine) {
    // A data set whose characters show 12 states: letters for the states from 10.
    wipe_data();
    test::xread("1 4\nA 0\nB B\nC 5\nD 3\n;");
    run("=1 A>B 3 3/5 1;");
    std::string text = run(";");
    EXPECT_NE(text.find("  3/5  1   "), std::string::npos) << text;
    EXPECT_NE(text.find(" A>B  3   "), std::string::npos) << text;
    EXPECT_NE(text.find(" B>A  1   "), std::string::npos) << text;
}

TEST_F(Smatrix, ApplyingByNumberAndName) {
    run("=1 (Dollo) 0>1 5;");
    run("=2 (Dolphin) 0>1 6;");
    run("=3 (other) 0>1 7;");
    charcodes[1].sankoff = 1;
    ram_lock(&opttag);
    run("+3 1 2;");
    EXPECT_EQ(cost_of(2, 0, 1), 7);
    EXPECT_EQ(cost_of(1, 0, 1), 2);    // copied, then repaired through state 2 on the way
    EXPECT_EQ(charcodes[1].stale, 0);  // recomputed right away
    EXPECT_EQ(ccodetag, 1);
    EXPECT_EQ(opttag, 0);
    charcodes[2].stale = 0;
    ccodetag = 1;
    run("+doll 2;");
    EXPECT_EQ(cost_of(2, 0, 1), 5);
    EXPECT_EQ(charcodes[2].stale, 0);  // not a Sankoff character: not marked
    EXPECT_EQ(ccodetag, 1);
    run("+DOLP 2;");
    EXPECT_EQ(cost_of(2, 0, 1), 6);
    std::string text = run("+dol 2;");
    EXPECT_NE(text.find("dol is an ambiguous abbreviation for a step matrix name\n\n  It will be "
                        "applied to char. 1"),
              std::string::npos)
        << text;
    EXPECT_EQ(cost_of(2, 0, 1), 5);
    EXPECT_EQ(refusal("+zz 2;"), "zz doesn't match any step-matrix name ");
    EXPECT_EQ(refusal("+32 2;"), "No step-matrix number 32 has been defined ");
    EXPECT_EQ(refusal("+dollo;"), "Must specify character(s) to apply step-matrix ");
    EXPECT_EQ(refusal("+;"), "Must use \"=N (name) costs;\" or \"+name chars.;\" ");
}

TEST_F(Smatrix, ApplyingRefreshesTheStateTreeFlag) {
    // A line 0-1-2-3 for character 1, which shows all four states.
    run("=4 0/1 1 1/2 1 2/3 1 0/2 2 1/3 2 0/3 3;");
    charcodes[1].sankoff = 1;
    run("+4 1;");
    EXPECT_EQ(charcodes[1].state_tree, 1);
    run("=5;");
    run("+5 1;");
    EXPECT_EQ(charcodes[1].state_tree, 0);  // unit costs between four states: no tree
}

TEST_F(Smatrix, BanOfUnobservedStates) {
    charcodes[0].sankoff = 1;
    charcodes[1].sankoff = 1;
    charcodes[0].num_states = 3;
    user_maxstate = 1;
    report_status = 1;
    std::string text = run("<;");
    report_status = 0;
    EXPECT_EQ(text, "Char. 0 forbidding changes to/from state(s):\n    1 \n \n");
    for (int j = 0; j < 3; ++j) {
        if (j == 1) continue;
        EXPECT_EQ(cost_of(0, 1, j), 1000);
        EXPECT_EQ(cost_of(0, j, 1), 1000);
    }
    EXPECT_EQ(cost_of(0, 1, 1), 0);
    EXPECT_EQ(cost_of(0, 0, 2), 1);
    EXPECT_EQ(cost_of(1, 0, 1), 1);  // every state of character 1 is seen
    EXPECT_EQ(user_maxstate, 0);
    EXPECT_EQ(charcodes[0].cont_max, -1);
    EXPECT_EQ(charcodes[0].stale, 0);
    EXPECT_EQ(ccodetag, 0);
}

TEST_F(Smatrix, RequiresDataAndSankoff) {
    wipe_data();
    EXPECT_EQ(refusal(";"), "Must read data before reading a step-matrix ");
    allow_sankoff = 0;
    test::xread("2 4\nA 00\nB 11\nC 01\nD 10\n;");
    EXPECT_EQ(refusal("=1;"), "Sankoff costs have been disabled (use \"cost >;\" to enable) ");
    allow_sankoff = 1;
}

}  // namespace
