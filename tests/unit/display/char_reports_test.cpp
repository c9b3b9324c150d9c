// The per-character reports and branch lengths restore the switches they set around an
// optimization on every exit. Plan: under implied weighting, an error inside "cscores",
// "chomo", "xcomp", "blength" and "change" (a tree number not stored, after the command has set
// its switches where it does so before reading the list; "from" and "to" states that overlap,
// refused while counting) leaves "length" printing whole lengths and "scores" the adjusted
// homoplasy, as before the error.
#include "data/data.h"
#include "display/branch_lengths.h"
#include "display/char_reports.h"
#include "display/score_reports.h"
#include "display/transformation_counts.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/tables.h"
#include "test_support.h"
#include "trees/tread.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

constexpr const char* CHAR_REPORTS_MATRIX = "'five taxa' 5 5\n"
                               "Alpha 00000\n"
                               "Beta  01010\n"
                               "Gamma 10010\n"
                               "Delta 11100\n"
                               "Eps   10101\n;";
constexpr const char* CHAR_REPORTS_TREES = "(Alpha (Beta (Gamma (Delta Eps)))) *"
                              "(Alpha (Gamma (Beta (Delta Eps)))) *"
                              "(Alpha Beta Gamma Delta Eps);";

TEST(CharReports, AnErrorInsideLeavesImpliedWeightingAsItWas) {
    struct cmd_case {
        void (*handler)();
        const char* text;
    } cases[] = {
        {cmd_cscores, "! 7;"}, {cmd_chomo, "7;"},      {cmd_xcomp, "= 7;"},
        {cmd_xcomp, "* 7;"},   {cmd_blength, "/ 7;"}, {cmd_blength, "7;"},
        {cmd_change, "7 / / 0 1;"}, {cmd_change, "[ / / [0 1] 1;"},
    };
    test::read_matrix(CHAR_REPORTS_MATRIX);
    bool done = false;
    test::run_handler(cmd_tread, CHAR_REPORTS_TREES, &done);
    ASSERT_TRUE(done);
    konk = 3.0;
    bool ok = false;
    test::run_handler(cmd_xcomp, "= 0;", &ok);
    ASSERT_TRUE(ok);
    for (const cmd_case& c : cases) {
        ram_unlock(&opttag);
        dovodu = 1;
        int precision = table_precision;
        bool finished = true;
        std::string out = test::run_handler(c.handler, c.text, &finished);
        EXPECT_FALSE(finished) << c.text << out;
        EXPECT_EQ(dovodu, 1) << c.text;
        EXPECT_EQ(xdovodu_stat, 0) << c.text;
        EXPECT_EQ(must_allocate_linksteps, 0) << c.text;
        EXPECT_EQ(table_precision, precision) << c.text;
        out = test::run_handler(cmd_length, ";", &finished);
        EXPECT_NE(out.find("      0      7      8      9 "), std::string::npos) << c.text << out;
        out = test::run_handler(cmd_scores, ";", &finished);
        EXPECT_NE(out.find("Adjusted homoplasy"), std::string::npos) << c.text << out;
    }
    ram_unlock(&opttag);
    dovodu = 0;
    if (datonlytag) wipe_data();
}

}  // namespace
