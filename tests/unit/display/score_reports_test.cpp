// Tree score reports under implied weighting, which no command switches on yet. Plan: "length"
// under implied weighting prints whole lengths and leaves the weighting on, after a run and
// after an error; the extended-weighting switches come back too; "fit" under equal weights
// leaves the weighting off, after a run and after an error; "scores" under implied weighting
// equals "fit", also after a "length" in between; the fit values by hand.
#include "data/data.h"
#include "display/score_reports.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "test_support.h"
#include "trees/tread.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

// Five taxa and five characters: four informative ones and an autapomorphy of Eps.
constexpr const char* MATRIX = "'five taxa' 5 5\n"
                               "Alpha 00000\n"
                               "Beta  01010\n"
                               "Gamma 10010\n"
                               "Delta 11100\n"
                               "Eps   10101\n;";

// By hand (Fitch, steps of characters 0-4): tree 0 1+2+1+2+1 = 7, tree 1 2+2+1+2+1 = 8, the
// bush 2+2+2+2+1 = 9; under implied weighting (k = 3) each extra step of the four informative
// characters is 1/4 of fit: 0.5, 0.75 and 1.0.
constexpr const char* TREES = "(Alpha (Beta (Gamma (Delta Eps)))) *"
                              "(Alpha (Gamma (Beta (Delta Eps)))) *"
                              "(Alpha Beta Gamma Delta Eps);";

const char* const LENGTHS = "Tree lengths \n"
                            " \n"
                            "             0      1      2 \n"
                            "                             \n"
                            "      0      7      8      9 \n";

class ScoreReports : public ::testing::Test {
protected:
    void SetUp() override {
        test::read_matrix(MATRIX);
        bool done = false;
        test::run_handler(cmd_tread, TREES, &done);
        ASSERT_TRUE(done);
        konk = 3.0;
        set_weighting(0);
    }
    void TearDown() override {
        set_weighting(0);
        xdovodu_stat = 0;
        xdovodu_numpacksets = 0;
        if (datonlytag) wipe_data();
    }
    // As the weighting commands do: a change of weighting makes the set-up stale.
    static void set_weighting(int on) {
        ram_unlock(&opttag);
        dovodu = static_cast<unsigned char>(on);
    }
    static std::string run(void (*handler)(), const char* text, bool expect_done = true) {
        bool done = false;
        std::string out = test::run_handler(handler, text, &done);
        EXPECT_EQ(done, expect_done) << out;
        return out;
    }
};

TEST_F(ScoreReports, LengthUnderImpliedWeightingPrintsWholeStepsAndKeepsTheWeighting) {
    set_weighting(1);
    EXPECT_NE(run(cmd_length, ";").find(LENGTHS), std::string::npos);
    EXPECT_EQ(dovodu, 1);
    // An error inside the run (a tree number not stored) leaves the weighting as it was.
    std::string out = run(cmd_length, "5;", false);
    EXPECT_NE(out.find("No tree 5"), std::string::npos) << out;
    EXPECT_EQ(dovodu, 1);
    // What "scores" prints afterwards is still the adjusted homoplasy.
    out = run(cmd_scores, ";");
    EXPECT_NE(out.find("Adjusted homoplasy"), std::string::npos) << out;
    EXPECT_NE(out.find("0.50000"), std::string::npos) << out;
}

TEST_F(ScoreReports, LengthRestoresTheExtendedWeightingSwitches) {
    set_weighting(1);
    xdovodu_stat = 0;
    xdovodu_numpacksets = 0;
    run(cmd_length, "0;");
    EXPECT_EQ(xdovodu_stat, 0);
    EXPECT_EQ(xdovodu_numpacksets, 0);
    EXPECT_EQ(dovodu, 1);
}

TEST_F(ScoreReports, FitUnderEqualWeightsLeavesTheWeightingOff) {
    std::string out = run(cmd_fit, ";");
    EXPECT_NE(out.find("Adjusted homoplasy \n"
                       " \n"
                       "             0        1        2   \n"
                       "                                   \n"
                       "      0  0.50000  0.75000  1.00000 \n"),
              std::string::npos)
        << out;
    EXPECT_EQ(dovodu, 0);
    out = run(cmd_scores, ";");
    EXPECT_NE(out.find(LENGTHS), std::string::npos) << out;
    // A tree without Eps cannot be scored under implied weighting; the weighting stays off.
    bool done = false;
    test::run_handler(cmd_tread, "(Alpha (Beta (Gamma Delta)));", &done);
    ASSERT_TRUE(done);
    out = run(cmd_fit, ";", false);
    EXPECT_NE(out.find("trees must match active taxa"), std::string::npos) << out;
    EXPECT_EQ(dovodu, 0);
    out = run(cmd_scores, "0.2;");
    EXPECT_NE(out.find("      0      7      8      9     -- \n"), std::string::npos) << out;
}

TEST_F(ScoreReports, ScoresUnderImpliedWeightingEqualsFit) {
    std::string fit = run(cmd_fit, ";");
    set_weighting(1);
    EXPECT_EQ(run(cmd_scores, ";"), fit);
    EXPECT_EQ(run(cmd_fit, ";"), fit);
    // "length" in between shares the set-up; the next scores are the same.
    run(cmd_length, ";");
    EXPECT_EQ(run(cmd_scores, ";"), fit);
    // and under equal weights again, the lengths after a "fit".
    set_weighting(0);
    run(cmd_fit, ";");
    EXPECT_NE(run(cmd_scores, ";").find(LENGTHS), std::string::npos);
}

// The refusals of fits hold under equal weights too, where "*" itself has no effect.
TEST_F(ScoreReports, FitsRefusedUnderUserFunctionsAndAutoWeighting) {
    struct refusal {
        int* setting;
        const char* message;
    } cases[] = {
        {&userdef_weighting_func, "With user weighting functions, cannot do fits"},
        {&doautowt, "\"Fits\" cannot be calculated with auto-weighted optimization"},
    };
    for (const refusal& r : cases) {
        *r.setting = 1;
        std::string out = run(cmd_scores, "* 0;", false);
        *r.setting = 0;
        EXPECT_EQ(out.find(r.message), 0u) << out;
        EXPECT_EQ(out.find("Tree lengths"), std::string::npos) << out;
    }
    EXPECT_NE(run(cmd_scores, "* 0.2;").find(LENGTHS), std::string::npos);
}

}  // namespace
