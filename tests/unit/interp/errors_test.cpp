// Errors and warnings: frames nest and unwind to the innermost one, an error with no frame
// ends the process, and warnings either only log or ask and act on the answer.
#include "interp/errors.h"
#include "interp/input.h"
#include "links/links.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

int depth_seen = -1;

}  // namespace

TEST(Frames, AnErrorUnwindsToTheInnermostFrameOnly) {
    test::set_input("x;");
    inbground = 0;
    test::capture out;
    int inner = 1;
    int outer = framed_call(
        [](void* inner_result) {
            *static_cast<int*>(inner_result) =
                framed_call([](void*) { error_exit("inner failure"); }, nullptr);
            depth_seen = innermost_frame != nullptr;  // the outer frame is still there
        },
        &inner);
    inbground = 1;
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(depth_seen, 1);
    EXPECT_EQ(innermost_frame, nullptr);
    EXPECT_NE(out.text().find("inner failure"), std::string::npos);
}

TEST(Frames, WithoutAFrameAnErrorEndsTheProcess) {
    test::set_input("x;");
    inbground = 0;
    EXPECT_EXIT(error_exit("nowhere to go"), ::testing::ExitedWithCode(255), "");
    inbground = 1;
    EXPECT_EXIT(error_exit("in the background"), ::testing::ExitedWithCode(255), "");
}

TEST(Frames, ErrorPrintfFormatsWithBounds) {
    test::set_input("x;");
    inbground = 0;
    test::capture out;
    framed_call([](void*) { error_printf("%s and %i", "abc", 0); }, nullptr);
    EXPECT_NE(out.text().find("abc and 0 \n"), std::string::npos);
    // a text longer than the scratch area is cut there, and one longer than the output line
    // is dropped from it: nothing is written past either
    std::string huge(20000, 'h');
    framed_call([](void* s) { error_printf("%s", static_cast<std::string*>(s)->c_str()); }, &huge);
    inbground = 1;
    EXPECT_LT(out.text().size(), 1000u);
}

TEST(Warnings, WithWarningsOffTheyOnlyReachTheLog) {
    test::init();
    test::capture out;
    warning = 0;
    warn_user("something", "odd");
    EXPECT_EQ(out.text(), " \nWARNING: \nsomething odd \n \n");
}

TEST(Warnings, AskingWaitsForYesOrNo) {
    test::set_input("x;");
    test::capture out;
    warning = 1;
    inbground = 0;
    silent = 2;
    {
        test::keys_on_stdin keys("qy");  // other keys are ignored
        EXPECT_EQ(framed_call([](void*) { warn_user("go on?"); }, nullptr), 1);
    }
    {
        test::keys_on_stdin keys("N");  // upper case counts
        EXPECT_EQ(framed_call([](void*) { warn_user("give up?"); }, nullptr), 0);
    }
    warning = 0;
    inbground = 1;
    std::string text = out.text();
    EXPECT_NE(text.find("WARNING - go on? "), std::string::npos);
    EXPECT_NE(text.find("WARNING - give up? "), std::string::npos);
    EXPECT_NE(text.find("User interrupt... \n"), std::string::npos);
}

TEST(Recovery, AFailedReleaseOfTheReconstructionLockIsNotMetTwice) {
    test::set_input("x;");
    inbground = 0;
    test::capture out;
    iternucrecstag = 7;  // no lock of that depth exists
    EXPECT_EQ(framed_call([](void*) { error_exit("first"); }, nullptr), 0);
    inbground = 1;
    EXPECT_EQ(iternucrecstag, 0);
    EXPECT_NE(out.text().find("Unlock error"), std::string::npos);
}
