// The character reader over the stack of input sources: the comma rule of the bottom level,
// push-back at the start of a text, line counts, and files that end, close and hand back.
#include "interp/input.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

std::string read_n(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(gtch());
    return s;
}

// A file in the current directory that is removed afterwards.
struct temp_file {
    std::string name;
    temp_file(const char* n, const char* text) : name(n) {
        FILE* f = std::fopen(n, "wb");
        std::fputs(text, f);
        std::fclose(f);
    }
    ~temp_file() { unlink(name.c_str()); }
};

}  // namespace

TEST(Reader, CommaEndsACommandOnlyAtTheBottomAndOutsideQuotes) {
    test::set_input("a,b;");
    EXPECT_EQ(read_n(4), "a;b;");
    test::set_input("a,b;");
    doing_quotes = 1;
    EXPECT_EQ(read_n(4), "a,b;");
    doing_quotes = 0;
}

TEST(Reader, PushBackNeverGoesBeforeTheText) {
    test::set_input("xy");
    ungtch();
    EXPECT_EQ(gtch(), 'x');
    ungtch();
    ungtch();
    EXPECT_EQ(gtch(), 'x');
}

TEST(Reader, AFileEndsWithLineEndAndSemicolonThenHandsBack) {
    temp_file f("input_test_a.txt", "quote x");  // no final ';'
    test::set_input("rest;");
    test::capture out;
    std::strcpy(cmdname, "input_test_a.txt");
    open_and_push_input();
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(read_n(7), "quote x");
    EXPECT_EQ(input_line_count(), 1);
    EXPECT_EQ(read_n(2), "\n;");  // the command still reading is ended
    EXPECT_EQ(input_line_count(), 2);
    EXPECT_EQ(input_at_eof(), 1);
    EXPECT_EQ(read_n(5), "rest;");  // the next read closed the file
    EXPECT_EQ(input_depth(), 0);
    // returning to the standard input prints nothing
    EXPECT_EQ(out.text(), "Reading from input_test_a.txt \n");
}

TEST(Reader, NestedFilesAnnounceTheLevelBelowWhenTheyClose) {
    temp_file a("input_test_b.txt", "x");
    temp_file b("input_test_c.txt", "y");
    test::set_input("z;");
    test::capture out;
    std::strcpy(cmdname, "input_test_b.txt");
    open_and_push_input();
    EXPECT_EQ(gtch(), 'x');
    std::strcpy(cmdname, "input_test_c.txt");
    open_and_push_input();
    EXPECT_EQ(read_n(3), "y\n;");
    EXPECT_EQ(read_n(3), "\n;z");
    EXPECT_EQ(out.text(), "Reading from input_test_b.txt \nReading from input_test_c.txt \n"
                          "Again reading from input_test_b.txt \n");
}

TEST(Levels, AFileAlreadyOpenBelowIsRefusedWhateverItsCase) {
    temp_file a("input_test_d.txt", "x");
    test::set_input("z;");
    test::capture out;
    inbground = 0;
    std::strcpy(cmdname, "input_test_d.txt");
    open_and_push_input();
    int finished = framed_call(
        [](void*) {
            std::strcpy(cmdname, "INPUT_TEST_D.txt");
            open_input_file();
        },
        nullptr);
    inbground = 1;
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(input_depth(), 0);  // the error closed every level
    EXPECT_NE(out.text().find("File INPUT_TEST_D.txt already in use"), std::string::npos);
}

TEST(Levels, CloseAllDropsTheRestOfTheBottomText) {
    test::set_input("one; two;");
    EXPECT_EQ(gtch(), 'o');
    close_all_inputs();
    EXPECT_EQ(*get_read_pos(), 0);
}
