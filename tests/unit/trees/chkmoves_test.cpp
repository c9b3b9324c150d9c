// "chkmoves" on landmark data: a stop asked for while the landmark swapper marks a tree ends
// the command before that tree is listed (with no stop the listing follows), and the swapper
// is told which stored tree it marks only while it marks it.
#include "interp/progress.h"
#include "search/swappers.h"
#include "test_support.h"
#include "search/chkmoves.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

std::string landmark_fixture() { return test::repo_dir() + "/tests/cmd/landmarks/_lm2d.dat"; }

}  // namespace

TEST(ChkmovesLandmarks, AStopEndsTheCommandBeforeTheListing) {
    bool ok = false;
    test::run_commands("proc " + landmark_fixture() + ";", &ok);
    ASSERT_TRUE(ok);
    bool done = false;
    userstop = 1;
    std::string out = test::run_handler(cmd_chkmoves, "0 1;", &done);
    userstop = 0;
    EXPECT_TRUE(done) << out;
    EXPECT_EQ(out.find("TBR moves"), std::string::npos) << out;
    EXPECT_EQ(now_marking_tree, -1);
    out = test::run_handler(cmd_chkmoves, "0 1;", &done);
    EXPECT_TRUE(done) << out;
    EXPECT_NE(out.find("Tree 0, TBR moves (sorted by number)"), std::string::npos) << out;
    EXPECT_NE(out.find("Tree 1, TBR moves (sorted by number)"), std::string::npos) << out;
    EXPECT_EQ(now_marking_tree, -1);
}
