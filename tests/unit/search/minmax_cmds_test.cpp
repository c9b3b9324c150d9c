// "minmax" for the active taxa only, and the search form of "usminmax" refused with too few
// tree slots. Plan: with 7 of 10 taxa active, "minmax -" titles and totals count the 7 and
// leave the records stale, so that the next "minmax" shows the values for all 10 again.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "search/schsup/minmax_cmds.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/small_data.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class MinmaxCommands : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_data();
        // Character 0 tells the taxa apart only through the last three.
        test::xread("2 10\nA 00\nB 00\nC 00\nD 01\nE 01\nF 01\nG 01\nH 11\nI 11\nJ 11\n;");
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
    static std::string run(void (*handler)(), const char* text) {
        test::set_input(text);
        test::capture out;
        handler();
        return out.text();
    }
};

TEST_F(MinmaxCommands, ActiveTaxaOnlyAndBackToAll) {
    for (int t = 7; t < 10; ++t) taxact[t] = 0;
    std::string text = run(cmd_minmax, "- ;");
    EXPECT_NE(text.find("Minimum steps for 7 active taxa (total = 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Maximum steps for 7 active taxa (total = 3)"), std::string::npos) << text;
    EXPECT_EQ(ccodetag, 0);
    EXPECT_EQ(charcodes[0].stale, 1);
    EXPECT_EQ(check_only_active_taxa, 0);
    text = run(cmd_minmax, "* ;");
    EXPECT_NE(text.find("Minimum/Maximum numbers of steps (total = 2/6)"), std::string::npos)
        << text;
    text = run(cmd_minmax, "-* ;");
    EXPECT_NE(text.find("Minimum/Maximum numbers of steps, for 7 active taxa (total = 1/3)"),
              std::string::npos)
        << text;
}

TEST_F(MinmaxCommands, SearchesNeedFiveTreeSlots) {
    int was = maxtrees;
    maxtrees = 4;
    test::set_input("! ;");
    std::string text = test::error_of([] { cmd_usminmax(); });
    maxtrees = was;
    EXPECT_NE(text.find("To set Sankoff minima with searches must set maxtrees to 5 or more"),
              std::string::npos)
        << text;
}

}  // namespace
