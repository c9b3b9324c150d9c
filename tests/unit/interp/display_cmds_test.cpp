// What the command scripts cannot show of the buffer and screen commands: "view +" and
// "view -" on every `silent` setting, "svtxt" without a log and its report, and "clbuffer *"
// leaving the display buffer alone.
#include "interp/display_buffer.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/terminal.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

// Runs a handler on the given arguments in the foreground; 0 when it ended in an error.
int run_in_foreground(void (*handler)(), const char* args) {
    test::set_input(args);
    inbground = 0;
    int ok = run_handler_framed(handler);
    inbground = 1;
    return ok;
}

} // namespace

TEST(ViewAuto, PlusTurnsTheScreenOffAndMinusOnKeepingTheLogBit) {
    struct silent_case {
        const char* arg;
        unsigned char before, after;
        int auto_view;
    };
    const silent_case cases[] = {
        {"+;", 0, 2, 1}, {"+;", 1, 3, 1}, {"+;", 5, 3, 1}, {"+;", 6, 2, 1},
        {"-;", 3, 1, 0}, {"-;", 6, 4, 0}, {"-;", 0, 0, 0},
    };
    for (const silent_case& sc : cases) {
        test::set_input(sc.arg);
        silent = sc.before;
        auto_view = 1 - sc.auto_view;
        cmd_view();
        EXPECT_EQ(silent, sc.after) << sc.arg << " from " << int(sc.before);
        EXPECT_EQ(auto_view, sc.auto_view);
    }
    silent = 2;
    auto_view = 0;
}

TEST(Svtxt, WithoutALogFails) {
    test::init();
    text_buffer_alloc(50);
    buffer_append("held\n");
    FILE* saved = logfile;
    logfile = stderr;
    EXPECT_EQ(run_in_foreground(cmd_svtxt, ";"), 0);
    logfile = saved;
}

TEST(Svtxt, WritesTheLinesAndReportsWhenAsked) {
    test::init();
    text_buffer_alloc(50);
    buffer_append("first   line\nsecond\nthird\n");
    test::capture out;
    std::strcpy(logfilename, "the.log");
    report_status = 1;
    test::set_input("1 2;");
    cmd_svtxt();
    report_status = 0;
    EXPECT_EQ(out.text(), "second\nthird\nBuffer: lines 1 - 2 saved to the.log \n");
    EXPECT_EQ(scrollpos, -3); // the window went to the end of the three lines
}

TEST(Clbuffer, StarLeavesTheDisplayBufferAlone) {
    test::init();
    text_buffer_alloc(50);
    buffer_append("kept\n");
    test::set_input(" * ;");
    cmd_clbuffer();
    EXPECT_EQ(buffer_line_count(), 1);
    EXPECT_EQ(peek_nonblank(), ';'); // the "*" is consumed
    test::set_input(";");
    cmd_clbuffer();
    EXPECT_EQ(buffer_line_count(), 0);
}
