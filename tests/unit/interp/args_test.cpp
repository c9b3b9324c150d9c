// The argument readers on small texts: what each reads, what it leaves unread, and the
// length and range limits that end a command.
#include "interp/args.h"
#include "interp/errors.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>

using namespace zem;

namespace {

// The next character the reader would deliver.
int next_char() {
    int c = gtch();
    ungtch();
    return c;
}

// Runs a reader that is expected to end the command; returns the error text.
std::string expect_error(const char* input, void (*reader)()) {
    test::set_input(input);
    inbground = 0;  // an error in the background would end the process
    test::capture out;
    int finished = framed_call([](void* r) { reinterpret_cast<void (*)()>(r)(); },
                               reinterpret_cast<void*>(reader));
    inbground = 1;
    EXPECT_EQ(finished, 0) << input;
    return out.text();
}

}  // namespace

TEST(ReadIntArg, NumbersAndWhatStaysUnread) {
    test::set_input("100; ;7");
    EXPECT_EQ(read_int_arg(), 100);
    EXPECT_EQ(next_char(), ';');
    gtch();
    EXPECT_EQ(read_int_arg(), -1);
    EXPECT_EQ(next_char(), ';');
    test::set_input("-3");
    EXPECT_EQ(read_int_arg(), -1);
    EXPECT_EQ(next_char(), '-');
    test::set_input("42\nx");
    EXPECT_EQ(read_int_arg(), 42);
    EXPECT_EQ(next_char(), 'x');  // a line end after a number is consumed
    test::set_input("2147483647;");
    EXPECT_EQ(read_int_arg(), INT_MAX);
}

TEST(ReadIntArg, RefusesLongAndOutOfRangeNumbers) {
    auto read = [] { read_int_arg(); };
    EXPECT_NE(expect_error("1234567890123456;", read).find("Number too long (max.: 15 characters)"),
              std::string::npos);
    // fifteen digits are read, but a value past INT_MAX is refused, not wrapped
    EXPECT_NE(expect_error("123456789012345;", read).find("123456789012345 is too large"),
              std::string::npos);
    EXPECT_NE(expect_error("2147483648;", read).find("2147483648"), std::string::npos);
}

TEST(ReadFloatArg, DigitsAndOnePoint) {
    test::set_input("1.2.3;");
    EXPECT_DOUBLE_EQ(read_float_arg(), 1.2);
    EXPECT_EQ(next_char(), '.');
    test::set_input(".5 5. . -1");
    EXPECT_DOUBLE_EQ(read_float_arg(), 0.5);
    EXPECT_DOUBLE_EQ(read_float_arg(), 5.0);
    EXPECT_DOUBLE_EQ(read_float_arg(), 0.0);
    EXPECT_DOUBLE_EQ(read_float_arg(), -1.0);
    EXPECT_EQ(next_char(), '-');
    auto read = [] { read_float_arg(); };
    EXPECT_NE(expect_error("12345678901234567890123456;", read).find("Number too long (max.: 25"),
              std::string::npos);
}

TEST(ReadWord, StopsAtBlanksAndSemicolons) {
    test::set_input("   ;x");
    EXPECT_EQ(read_word(), 0);
    EXPECT_STREQ(cmdname, "");
    EXPECT_EQ(next_char(), ';');
    test::set_input("abc;def");
    EXPECT_EQ(read_word(), 3);
    EXPECT_STREQ(cmdname, "abc");
    EXPECT_EQ(next_char(), ';');
    // a word longer than the buffer is cut and its rest stays in the input
    std::string big(3000, 'w');
    big += ";";
    test::set_input(big.c_str());
    EXPECT_EQ(read_word(), CMDNAME_SIZE - 1);
    EXPECT_EQ(next_char(), 'w');
}

TEST(ReadCommandWord, ListOperatorsEndTheWord) {
    test::set_input("abc+def");
    EXPECT_EQ(read_command_word(), 3);
    EXPECT_STREQ(cmdname, "abc");
    EXPECT_EQ(next_char(), '+');
    test::set_input("abc def");
    read_command_word();
    EXPECT_STREQ(cmdname, "abc");
    EXPECT_EQ(next_char(), 'd');  // the blank was consumed
    test::set_input("a.b;");
    read_command_word();
    EXPECT_STREQ(cmdname, "a.b");
    test::set_input("=x");
    EXPECT_EQ(read_command_word(), 0);
    EXPECT_EQ(next_char(), '=');
    std::string big(3000, 'q');
    test::set_input(big.c_str());
    EXPECT_EQ(read_command_word(), CMDNAME_SIZE - 1);  // never past the buffer
    EXPECT_EQ(next_char(), 'q');
}

TEST(ReadName, LettersOnlyLowerCasedAndBounded) {
    test::set_input("  Mult2;");
    EXPECT_EQ(read_name(), 4);
    EXPECT_STREQ(cmdname, "mult");
    EXPECT_EQ(next_char(), '2');
    std::string ok(32, 'a');
    test::set_input((ok + ";").c_str());
    EXPECT_EQ(read_name(), 32);
    std::string tooLong(5000, 'a');
    EXPECT_NE(expect_error(tooLong.c_str(), [] { read_name(); }).find("Name too long"),
              std::string::npos);
}

TEST(ReadSwitch, SetsClearsTogglesAndReports) {
    unsigned char flag = 0;
    test::set_input("= - / / x");
    read_switch(&flag, nullptr);
    EXPECT_EQ(flag, 1);
    read_switch(&flag, nullptr);
    EXPECT_EQ(flag, 0);
    read_switch(&flag, nullptr);
    read_switch(&flag, nullptr);
    EXPECT_EQ(flag, 0);  // "/" twice: back where it was
    flag = 1;
    report_status = 1;
    test::capture out;
    read_switch(&flag, "Beep");  // "x" changes nothing and is left unread
    report_status = 0;
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(next_char(), 'x');
    EXPECT_EQ(out.text(), "Beep is ON \n");
}

TEST(SmallReaders, PeekSkipAndPrefixes) {
    test::set_input("  \t x y;z");
    EXPECT_EQ(peek_nonblank(), 'x');
    EXPECT_EQ(read_nonblank(), 'x');
    EXPECT_EQ(next_is_char('q'), 0);
    EXPECT_EQ(next_is_char('y'), 1);
    skip_to_char('z');
    EXPECT_EQ(next_char(), 'z');
    EXPECT_EQ(equal_nocase("AB", "abc"), 1);
    EXPECT_EQ(equal_nocase("abc", "ab"), 0);
    EXPECT_EQ(equal_nocase("", "anything"), 1);
    test::set_input("/ name");
    read_nonblank();
    EXPECT_EQ(slash_stands_alone(nullptr), 1);
    EXPECT_EQ(next_char(), ' ');  // only the character after the "/" is stepped back over
    test::set_input("/tmp/x;");
    read_nonblank();
    EXPECT_EQ(slash_stands_alone(nullptr), 0);
    EXPECT_STREQ(cmdname, "/tmp/x");
}
