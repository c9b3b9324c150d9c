// The output path: how pieces are joined and sent, which destinations see them, and the
// screen's cut at the terminal width (the screen is the standard error, captured here).
#include "interp/output.h"
#include "interp/terminal.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace zem;

// The blank follows each word even when the word ends in a line end, so "word\n" leaves a blank at
// the start of the next line. print_strings adds none, and print_newline writes a blank and a line
// end.
TEST(PrintMessage, EveryWordEndsWithABlankAndTheLineWithALineEnd) {
    test::capture out;
    print_message("a", "b");
    print_message("word\n");
    print_strings("x", "y");
    print_newline();
    print_formatted("%i and %i", 0, 5);
    print_newline();
    EXPECT_EQ(out.text(), "a b \nword\n \nxy \n0 and 5 \n");
}

// The piece one character too long is dropped whole, not cut, and does not stop the pieces after
// it.
TEST(PrintStrings, APieceThatDoesNotFitIsDroppedButShorterOnesFollow) {
    test::capture out;
    std::string big(OUTLINE_SIZE + 1, 'b');
    out_str("start ");
    print_strings(big.c_str(), "short");
    EXPECT_EQ(out.text(), "start short");
    std::string exact(OUTLINE_SIZE, 'e');
    print_strings(exact.c_str());  // exactly the room of the line
    EXPECT_EQ(out.text().size(), std::string("start short").size() + OUTLINE_SIZE);
}

TEST(Tmpsilent, OneDiscardsAndTwoGoesOnlyToTheLogStream) {
    test::capture out;
    tmpsilent = 1;
    print_strings("hidden");
    tmpsilent = 2;
    silent = 7;  // even with every destination off
    print_strings("written");
    tmpsilent = 0;
    silent = 2;
    EXPECT_EQ(out.text(), "written");
}

TEST(SilentBits, FileBitKeepsTextOutOfTheLog) {
    test::capture out;
    // 3 is the usual 2 with the lowest bit added, and that bit alone closes the log.
    silent = 3;
    print_message("not logged");
    silent = 2;
    print_message("logged");
    EXPECT_EQ(out.text(), "logged \n");
}

// A width of 10 leaves room for nine characters. "abc" and "defghijklm" make one line of 13, cut
// after "i", so the column has to carry over from one print to the next. With recall_commands on,
// a carriage return follows the line end.
TEST(Screen, LinesAreCutAtTheWidthWhileTheLogGetsThemWhole) {
    test::init();
    test::capture out;
    int saved_width = screen_width;
    int saved_recall = recall_commands;
    screen_width = 10;
    recall_commands = 0;
    inbground = 0;
    silent = 0;
    breakable = 0;
    // The column is shared by all prints, so it starts from zero here or the first cut would move.
    atx = 0;
    std::string screen;
    {
        test::stderr_capture scr;
        print_strings("abcdefghijklmnop\n");
        print_strings("abc");
        print_strings("defghijklm\nxy\n");  // one line built by two prints
        recall_commands = 1;
        print_strings("r\n");
        screen = scr.text();
    }
    inbground = 1;
    silent = 2;
    screen_width = saved_width;
    recall_commands = saved_recall;
    EXPECT_EQ(screen, "abcdefghi\nabcdefghi\nxy\nr\n\r");
    EXPECT_EQ(out.text(), "abcdefghijklmnop\nabcdefghijklm\nxy\nr\n");
}

// All four texts stay valid together, so one print can use several. A positive width pads on the
// left and a negative one on the right: width 5 puts four blanks before "7", and -4 puts three
// after "3".
TEST(NumberPool, TextsLiveUntilTheNextPrint) {
    test::init();
    const char* a = int_to_str(12);
    const char* b = int_to_str_width(5, 7);
    const char* c = int_to_str_width(-4, 3);
    const char* d = float_to_str(6, 2, 3.14159);
    EXPECT_STREQ(a, "12");
    EXPECT_STREQ(b, "    7");
    EXPECT_STREQ(c, "3   ");
    EXPECT_STREQ(d, "  3.14");
    EXPECT_STREQ(int_to_str_width(2, 12345), "12345");  // never cut
    for (int i = 0; i < 1000; ++i) int_to_str(i);  // the pool wraps without overrunning
    EXPECT_STREQ(int_to_str(-99), "-99");
}
