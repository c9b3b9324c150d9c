// The viewer without a terminal: its rows (shift, width, runs written out, control bytes
// blanked), the shift rule, the search, and whole sessions driven by keys on the standard
// input, checked by where the window ends up and by the frames written to the screen.
#include "interp/display_buffer.h"
#include "interp/input.h"
#include "interp/terminal.h"
#include "interp/viewer.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// A buffer of `n` lines "row K" behind a prefix, on a screen of 10 rows and 60 columns.
void rows_buffer(int n, const char* prefix = "") {
    test::init();
    pressbuff = 1;
    text_buffer_alloc(50);
    for (int i = 0; i < n; ++i) {
        std::string line = std::string(prefix) + "row " + std::to_string(i) + "\n";
        buffer_append(line.c_str());
    }
    screen_size = 10;
    screen_width = 60;
    scrollpos = 0;
    viewer_shift = 0;
    auto_view = 0;
}

// Runs the viewer in the foreground with the given keys; returns what it wrote.
std::string run_viewer(const std::string& keys, const char* search = nullptr,
                       const char* file = nullptr) {
    test::keys_on_stdin in(keys);
    test::stderr_capture scr;
    inbground = 0;
    text_viewer(search, file);
    inbground = 1;
    return scr.text();
}

} // namespace

TEST(ViewerRow, ShowsTheLineFromTheShiftWithinTheWidth) {
    test::init();
    pressbuff = 1;
    struct row_case {
        const char* stored;
        int shift, width;
        const char* row;
    };
    const row_case cases[] = {
        {"abcdefgh", 0, 5, "abcde"},
        {"abcdefgh", 3, 10, "defgh"},
        {"abc", 3, 10, ""}, // shorter than the shift: empty
        {"a\x01\x04"
         "b",
         0, 10, "a    b"}, // runs written out
        {"a\x01\x04"
         "b",
         3, 10, "  b"},
        {"x\ty\rz\x1b", 0, 10, "x y z "}, // control bytes blanked
    };
    for (const row_case& rc : cases)
        EXPECT_EQ(viewer_row(rc.stored, rc.shift, rc.width), rc.row) << rc.stored;
}

TEST(ViewerShift, MovesToTheIndentationAndStaysWithinTheLongestLine) {
    rows_buffer(0);
    buffer_append("        indented line one that is long\n");
    buffer_append("          indented more\n");
    buffer_append("\n"); // shorter than any shift but 0: left out of the indentation
    set_view_window(0);
    int rows = linsdone;
    EXPECT_EQ(viewer_adjust_shift(0, rows), 0);    // the empty line has no indentation
    EXPECT_EQ(viewer_adjust_shift(1, rows), 5);    // 8 blanks, less 3
    EXPECT_EQ(viewer_adjust_shift(9, rows), 9);    // right of the indentation: kept
    EXPECT_EQ(viewer_adjust_shift(500, rows), 28); // longest (38) less 10
}

TEST(ViewerFind, FindsFromTheTopLineAfterTheShiftIgnoringCase) {
    rows_buffer(30, "the ");
    set_view_window(0);
    EXPECT_EQ(viewer_find("ROW 17"), 1);
    EXPECT_EQ(scrollpos, -17);
    EXPECT_EQ(viewer_shift, 4);
    EXPECT_EQ(viewer_find("row 1"), 1); // on the top line only right of the shift
    EXPECT_EQ(scrollpos, -18);
    EXPECT_EQ(viewer_find("nowhere"), 0);
    EXPECT_EQ(scrollpos, -18); // left as it was; the caller goes back to the top
}

TEST(ViewerFind, DoesNotSeeThroughCompressedRuns) {
    rows_buffer(0);
    buffer_append("a   b\n");
    set_view_window(0);
    EXPECT_EQ(viewer_find("a   b"), 0);
    EXPECT_EQ(viewer_find("b"), 1);
    EXPECT_EQ(viewer_shift, 4); // the column, runs counted in full
}

TEST(Viewer, KeysMoveTheWindow) {
    struct key_case {
        const char* keys;
        int scrollpos;
        int shift;
    };
    const key_case cases[] = {
        {"q", 0, 0},     {"+++-q", -2, 0},   {"pq", -9, 0},       // a page is the rows less one
        {"ppoq", -9, 0}, {"eq", -31, 0},                          // the last page of 40 lines
        {"eh+q", -1, 0}, {"g12\nq", -12, 0}, {"g500\nq", -39, 0}, // kept within the buffer
        {"\x1b", 0, 0},                                           // ESC leaves
        {"Z", 0, 0},                                              // capitals are folded
        {"", 0, 0},                                               // the end of the input leaves too
    };
    for (const key_case& kc : cases) {
        rows_buffer(40);
        run_viewer(kc.keys);
        EXPECT_EQ(scrollpos, kc.scrollpos) << kc.keys;
        EXPECT_EQ(viewer_shift, kc.shift) << kc.keys;
    }
}

TEST(Viewer, KeysShiftSideways) {
    std::string pad(100, 'x');
    struct key_case {
        const char* keys;
        int shift;
    };
    const key_case cases[] = {
        {"lllq", 3},       {"lllRq", 2}, // "R" acts as "r"
        {"\bq", 30},                     // backspace: half a screen width (60)
        {"\b\b\b\bq", 94},               // the longest line (104) less 10
        {"\b\tq", 0},      {"=1\nq", 60}, {"=3\nq", 94}, {"=2\n=-1\nq", 34}, // screens back
    };
    for (const key_case& kc : cases) {
        rows_buffer(0);
        for (int i = 0; i < 5; ++i) buffer_append(("row " + pad + "\n").c_str());
        run_viewer(kc.keys);
        EXPECT_EQ(viewer_shift, kc.shift) << kc.keys;
    }
}

TEST(Viewer, DrawsTheWindowAndTheStatusLine) {
    rows_buffer(30);
    std::string screen = run_viewer("+q");
    std::string first = "row 0\n\rrow 1\n\r";
    EXPECT_EQ(screen.substr(0, first.size()), first);
    std::string status = "** TXT BUFFER, lines 0-8 of 30 (ESC to exit) **";
    EXPECT_NE(screen.find(status + std::string(59 - status.size(), '*')), std::string::npos);
    EXPECT_NE(screen.find("** TXT BUFFER, lines 1-9 of 30 (ESC to exit) **"), std::string::npos);

    rows_buffer(3);
    screen = run_viewer("q", nullptr, "some.txt");
    // three lines, blank rows up to the screen, then the file's status line
    EXPECT_EQ(screen.substr(0, 42), "row 0\n\rrow 1\n\rrow 2\n\r\n\r\n\r\n\r\n\r\n\r\n\r** FILE: ");
}

TEST(Viewer, SearchesAndComplainsWhenNothingIsFound) {
    rows_buffer(40, "the ");
    std::string screen = run_viewer(":ROW 25\nq");
    EXPECT_EQ(scrollpos, -25);
    EXPECT_NE(screen.find("Enter string to search: "), std::string::npos);

    rows_buffer(40);
    screen = run_viewer("p:zzz\n\nq");
    EXPECT_EQ(scrollpos, 0); // back to the first line
    EXPECT_NE(screen.find("\a\rString \"zzz\" not found (<enter> to continue)...                   "
                          "\n\r"),
              std::string::npos);

    rows_buffer(40);
    run_viewer("q", "row 33"); // a search given on opening
    EXPECT_EQ(scrollpos, -33);
    run_viewer("&q"); // the viewer opens at the top; "&" finds the last text again
    EXPECT_EQ(scrollpos, -33);
}

TEST(Viewer, HelpWaitsForAKey) {
    rows_buffer(5);
    std::string screen = run_viewer("?xq");
    EXPECT_NE(
        screen.find("\n\nText-viewer\nUse PG-UP, PG-DN, and ARROW KEYS; other options:\n\n\r"),
        std::string::npos);
    EXPECT_NE(screen.find("   ESC/q/z  exit text viewer\n"), std::string::npos);
}

TEST(Viewer, OpensNearTheEndWithAutomaticViewing) {
    rows_buffer(40);
    auto_view = 1;
    run_viewer("q");
    auto_view = 0;
    EXPECT_EQ(scrollpos, -29); // lines less the rows less 1
}

TEST(Viewer, AnEmptyBufferSaysSoAndTheBackgroundShowsNothing) {
    rows_buffer(0);
    test::capture out;
    run_viewer("q");
    EXPECT_EQ(out.text(), "Text buffer is empty \n");
    rows_buffer(5);
    test::keys_on_stdin in("+q");
    test::stderr_capture scr;
    text_viewer(nullptr, nullptr); // inbground is set
    EXPECT_EQ(scr.text(), "");
}
