// The progress table. Plan: the header and forced rows as the log receives them, column by
// column (the replication, algorithm, tree and score columns, "of N" left out under the
// combined driver, the Wagner percentage right-aligned, the best score lowered by a row);
// rows forced by the time setting; no table shown means no output; the count text with its
// separators and carry; the score text under each scheme; and huge numbers, which must stay
// within their fixed buffers.
#include "interp/dispatch.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sectors.h"
#include "engine/collapse.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "engine/packed.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>

using namespace zem;

namespace {

const std::string header_rest =
    " Algor.     Tree        Score       Best Score   Time       Rearrangs.\n";

class ProgressTable : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        startime = now_time(nullptr);  // the time column reads 0:00:00
        xreports = 1;
        no_reports_yet = 1;
        overall_bestscore = -1.0;
        curalg = ALG_TBR;
        current_replication = 3;
        current_treenum = 5;
        trees_in_mem = 7;
        wagner_percentage = 0;
        xmulting = perturbating = emulating_tradrat = 0;
        numrearrangs = bigrearrangs = 0;
        xreport_status_time = 0;
        mytimeout = 0;
        // Scores of plain data: a continuous matrix packed by an earlier test leaves its count.
        true_num_cont = 0;
    }
    void TearDown() override {
        xreports = 0;
        trees_in_mem = 0;
        no_reports_yet = 1;
        overall_bestscore = -1.0;
        current_replication = -1;
        dovodu = 0;
        true_num_cont = 0;
        xreport_status_time = 0;
        numrearrangs = bigrearrangs = 0;
    }
    static std::string forced(double score) {
        test::capture out;
        search_report(score, 1);
        return out.text();
    }
};

TEST_F(ProgressTable, HeaderAndForcedRows) {
    numrearrangs = 1234567;
    std::string want = "Repl." + header_rest;
    EXPECT_EQ(header_rest.size() + 5, 76u);
    // "%-5s %-5s %6i of %-6i %-11s" then " %-12s %-10s %-13s", and the line end.
    want += std::string("3    ") + " " + "TBR  " + " " + "     5" + " of " + "7     " + " " +
            "1234       " + " " + "1234        " + " " + "0:00:00   " + " " + "1,234,567    " +
            " \n";
    EXPECT_EQ(forced(1234), want);
    EXPECT_EQ(overall_bestscore, 1234);
    // A second row: no header; a worse score leaves the best, no replication shows dashes.
    current_replication = -1;
    numrearrangs = 12;
    want = std::string("---  ") + " " + "TBR  " + " " + "     5" + " of " + "7     " + " " +
           "1300       " + " " + "1234        " + " " + "0:00:00   " + " " + "12           " +
           " \n";
    EXPECT_EQ(forced(1300), want);
    // A row without a score shows dashes and lowers nothing.
    std::string dashes = forced(-1);
    std::string columns =
        std::string("     5") + " of " + "7     " + " " + "------     " + " " + "1234        ";
    EXPECT_NE(dashes.find(columns), std::string::npos) << dashes;
    EXPECT_EQ(overall_bestscore, 1234);
    perturbating = 1;
    forced(1000);
    EXPECT_EQ(overall_bestscore, 1234) << "perturbing searches do not lower the best score";
}

TEST_F(ProgressTable, IterationHeaderAndCombinedDriverRows) {
    curalg = ALG_RAT;
    xmulting = 1;
    std::string want = "Iter." + header_rest;
    want += std::string("3    ") + " " + "RAT  " + " " + "     5" + "           " + "88         " +
            " " + "88          " + " " + "0:00:00   " + " " + "0            " + " \n";
    EXPECT_EQ(forced(88), want);
}

// The Wagner row is forced only by the time setting; its last column is the percentage.
TEST_F(ProgressTable, WagnerRowsForcedByTime) {
    curalg = ALG_WAG;
    overall_bestscore = 50;
    xreport_status_time = 5;
    struct row {
        int percent;
        const char* last;
    } rows[] = {{5, "     5%    "}, {42, "    42%    "}, {100, "    100%    "}};
    for (const row& r : rows) {
        wagner_percentage = r.percent;
        no_reports_yet = 1;
        last_record = progress_clock() - 10;
        std::string printed;
        {
            test::capture out;
            search_report_wagner();
            printed = out.text();
        }
        std::string want = "Repl." + header_rest + "3     WAG        5 of 7      ------     " +
                           " " + "50          " + " " + "0:00:00   " + r.last + " \n";
        EXPECT_EQ(printed, want);
        EXPECT_EQ(overall_bestscore, 50);
        // Right after it, the next row is not due.
        test::capture out;
        search_report_wagner();
        EXPECT_EQ(out.text(), "");
    }
}

TEST_F(ProgressTable, NoTableNoOutput) {
    xreports = 0;
    test::capture out;
    search_report(10, 1);
    search_report(10, 1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(no_reports_yet, 1) << "the header stays due";
}

TEST_F(ProgressTable, CountText) {
    struct row {
        uint64_t big, num;
        const char* text;
    } rows[] = {{0, 0, "0"},
                {0, 999, "999"},
                {0, 1000, "1,000"},
                {0, 1234567, "1,234,567"},
                {0, 999999999, "999,999,999"},
                {3, 42, "3,000,000,042"},
                {1, 0, "1,000,000,000"},
                {12345, 678, "12,345,000,000,678"},
                {UINT64_MAX / 2, 999999999, "9,223,372,036,854,775,807,999,999,999"}};
    for (const row& r : rows) {
        bigrearrangs = r.big;
        numrearrangs = r.num;
        EXPECT_STREQ(rearrangs_text(), r.text);
    }
    bigrearrangs = 2;
    numrearrangs = 5;
    EXPECT_EQ(rearrangs_as_double(), 2000000005.0);
    test::capture out;
    report_rearrangs();
    EXPECT_EQ(out.text(), "Total rearrangements examined: 2,000,000,005. \n");
}

TEST_F(ProgressTable, CountingCarries) {
    count_rearrangs(999999999);
    EXPECT_EQ(numrearrangs, 999999999u);
    EXPECT_EQ(bigrearrangs, 0u);
    count_rearrangs(2);
    EXPECT_EQ(numrearrangs, 1u);
    EXPECT_EQ(bigrearrangs, 1u);
    count_rearrangs(2500000000u);
    EXPECT_EQ(numrearrangs, 500000001u);
    EXPECT_EQ(bigrearrangs, 3u);
}

TEST_F(ProgressTable, ScoreText) {
    struct row {
        int implied, cont;
        double score;
        const char* text;
    } rows[] = {
        {0, 0, -1, "------  "},         {0, 0, 1e10, "(none)"},
        {0, 0, 1234.9, "1234"},         {0, 0, 0, "0"},
        {1, 0, 12.3456789, "12.34568"}, {0, 1, 12.3456789, "12.346"},
        {1, 1, 7, "7.00000"},           {1, 0, 1e10, "(none)"},
        {0, 0, 3e9, "3000000000"},      {0, 0, 1e40, "10000000000000000303786028427003"},
    };
    for (const row& r : rows) {
        dovodu = static_cast<unsigned char>(r.implied);
        true_num_cont = r.cont;
        EXPECT_STREQ(score_text(r.score), std::string(r.text).substr(0, 29).c_str()) << r.score;
    }
}

// Numbers of any size stay within the fixed buffers of the texts (the sanitizer build checks
// the writes); the columns only grow.
TEST_F(ProgressTable, HugeNumbersStayBounded) {
    current_replication = INT_MAX;
    current_treenum = INT_MAX;
    trees_in_mem = INT_MAX;
    bigrearrangs = UINT64_MAX;
    numrearrangs = 999999999;
    dovodu = 1;
    std::string row = forced(1e300);
    std::string line = row.substr(row.find('\n') + 1);
    EXPECT_EQ(line.substr(0, 7), "214748 ") << "the replication text keeps six digits";
    EXPECT_NE(line.find("2147483647 of 2147483647"), std::string::npos) << line;
    std::string cut = score_text(1e300);
    EXPECT_EQ(cut, "10000000000000000525047602552") << "the score text is cut to its buffer";
    EXPECT_NE(line.find(" " + cut + " " + cut + " "), std::string::npos) << line;
    EXPECT_EQ(std::string(score_text(-1e300)), "------  ");
}

}  // namespace

namespace {

// A search starts with the counters zeroed, except inside a sector recursion, where the nested
// searches add to the counts of the search that runs the sector.
TEST(SearchCounters, ResetAtSearchStartOutsideSectors) {
    test::init();
    for (int level : {1, 0}) {
        numrearrangs = 12;
        bigrearrangs = 3;
        acceprearrangs = 4;
        no_reports_yet = 0;
        perturbating = emulating_tradrat = autoxmulting = 1;
        sub_replication = 7;
        ss_recurse_level = level;
        reset_search_state();
        EXPECT_EQ(numrearrangs, level ? 12u : 0u);
        EXPECT_EQ(bigrearrangs, level ? 3u : 0u);
        EXPECT_EQ(acceprearrangs, level ? 4u : 0u);
        EXPECT_EQ(no_reports_yet, 1);
        EXPECT_EQ(perturbating + emulating_tradrat + autoxmulting, 0);
        EXPECT_EQ(sub_replication, -1);
        EXPECT_EQ(real_maxtrees, maxtrees);
        EXPECT_EQ(collapse_level, get_collapse_rule());
    }
}

}  // namespace
