// The macro language's state, through what no command shows: the generator against its
// formula, the sizing of the block, the heap after an error inside nested loops and after a
// run file that names variables and opens loops, and the one conversion of integer-mode
// stores. Commands run with background mode off, so an error unwinds to a frame here.
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "macro_support.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

using test::run_commands;

// Every test starts with default settings and macros freshly on. An assertion that fails in SetUp
// skips the test body, and TearDown only turns macros off: a changed setting lasts until the next
// reset in SetUp.
class MacroState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::macros_off_with_default_settings());
        ASSERT_TRUE(run_commands("macro=;"));
    }
    void TearDown() override { run_commands("macro-;"); }
};

}  // namespace

TEST(MacroRandom, FollowsTheLinearCongruentialFormula) {
    seed = 1;
    // From seed 1 the state becomes 1103515245 + 12345 = 1103527590, and dropping its low 16 bits
    // leaves 16838.
    EXPECT_EQ(macro_random(), 16838);
    seed = 1;
    uint32_t s = 1;
    for (int i = 0; i < 1000; ++i) {
        // The product is formed in 64 bits and cut to 32, so `s` follows the generator's state
        // step by step. A draw is bits 16 to 30 of it, hence 0 to 32767.
        s = static_cast<uint32_t>((static_cast<uint64_t>(s) * 1103515245u + 12345u) & 0xFFFFFFFFu);
        ASSERT_EQ(macro_random(), static_cast<int>((s >> 16) & 0x7fff)) << "draw " << i;
    }
}

TEST_F(MacroState, TheBlockKeepsTheSizeAskedForAndGrowsForManyVariables) {
    EXPECT_EQ(macram, 102400);
    // The usable heap stops 16 bytes short of the end of the block.
    EXPECT_EQ(macro_heap_end, macmemseg + 102400 - 16);
    ASSERT_TRUE(run_commands("macro-; macro*15 5000; macro=;"));
    // The sizing rule gives 246,540 bytes; the block also keeps 1,000 bytes of heap.
    EXPECT_GE(macram, 246540);
    EXPECT_GE(macro_heap_free_bytes(), 1000);
    EXPECT_TRUE(run_commands("var: x;"));
    // TearDown does not restore this one; the grown macram goes back only at the next reset of the
    // settings.
    Maxvars = 1000;
}

TEST_F(MacroState, AnErrorInsideNestedLoopsReleasesEveryLoop) {
    char* top = macro_heap_top;
    std::string printed;
    // The division fails in the first pass of both loops, so the message must name each loop with
    // its value 1, and the two "stop" are never reached.
    EXPECT_FALSE(run_commands("loop =outer 1 3 loop =inner 1 2 set 0 1/0; stop stop", &printed));
    EXPECT_NE(printed.find("Can't divide by zero"), std::string::npos);
    EXPECT_NE(printed.find("While in Loop outer: 1 - inner: 1"), std::string::npos);
    // -1 means that no loop is open. With a loop left over, macro_text_left() would report more
    // text to run even at the end of the next input.
    EXPECT_EQ(atloop, -1);
    EXPECT_EQ(macro_heap_top, top);
}

TEST_F(MacroState, ARunFileLeavesTheHeapAndTheNamesAsTheyWere) {
    ASSERT_TRUE(run_commands("var: a b;"));
    // Taken after "var: a b;", so the heap must come back to a level that still includes these
    // two.
    char* top = macro_heap_top;
    FILE* f = std::fopen("_macro_state_test.run", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("var: c d[4];\nloop 1 2 var: e#1;\nstop\nproc/;\n", f);
    std::fclose(f);
    std::string printed;
    EXPECT_TRUE(run_commands("proc _macro_state_test.run;", &printed)) << printed;
    std::remove("_macro_state_test.run");
    EXPECT_EQ(macro_heap_top, top);
    EXPECT_EQ(num_defdvarnames, 2);
    // a and b have the numbers 0 and 1, so this is one past the last number in use.
    EXPECT_EQ(highest_varname, 2);
    EXPECT_EQ(lookup_variable_name("c"), -1);
    EXPECT_EQ(lookup_variable_name("b"), 1);
}

TEST_F(MacroState, TheNewestOfTwoVariablesWithOneNameIsFound) {
    ASSERT_TRUE(run_commands("var: x y x;"));
    // The three names get the numbers 0, 1 and 2. Once "var - 2" has run, the newer x is gone and
    // the search comes down to number 0.
    EXPECT_EQ(lookup_variable_name("x"), 2);
    ASSERT_TRUE(run_commands("var - 2;"));
    EXPECT_EQ(lookup_variable_name("x"), 0);
}

// The fraction is dropped toward zero, then the value wraps modulo 2^32: 4294967297 is 2^32 + 1
// and gives 1, while 2^31 turns into the lowest negative int. A plain cast to int would be
// undefined for values this large.
TEST(MacroStore, IntegerStoresKeepTheLowThirtyTwoBits) {
    EXPECT_EQ(low_32_bits(7.9), 7);
    EXPECT_EQ(low_32_bits(-7.9), -7);
    EXPECT_EQ(low_32_bits(4294967297.0), 1);
    EXPECT_EQ(low_32_bits(2147483648.0), INT32_MIN);
    EXPECT_EQ(low_32_bits(-4294967296.0 * 3 - 5), -5);
}

TEST(MacroExpressions, TheHelpListingShowsEveryNameInTableOrderFivePerLine) {
    std::string printed = test::run_handler(list_macro_expressions, ";");
    const std::string head = "\n\nExpressions (enter \"help+xxx\" for help on xxx):";
    ASSERT_EQ(printed.compare(0, head.size(), head), 0) << printed;
    // `at` moves only forward through the output, which is what makes the test check the order of
    // the names as well as their presence.
    size_t at = head.size();
    int on_line = 0;
    for (const named_expression_row* row : named_expression_rows()) {
        std::string name = row->name;
        // A row whose name starts with a carriage return is a heading: it is printed as it stands
        // and the count of five starts again after it.
        if (name[0] == '\r') {
            at = printed.find(name, at);
            ASSERT_NE(at, std::string::npos) << name;
            at += name.size();
            on_line = 0;
            continue;
        }
        if (on_line == 0) {
            at = printed.find("\n   " + name, at);
            ASSERT_NE(at, std::string::npos) << name;
            // Steps over the newline and the three blanks of the indent, to the name itself.
            at += 4;
        } else {
            ASSERT_EQ(printed.compare(at, name.size(), name), 0) << name << " at " << at;
        }
        at += name.size();
        while (at < printed.size() && printed[at] == ' ') ++at;
        on_line = (on_line + 1) % 5;
    }
    EXPECT_EQ(printed.find_first_not_of(" \n", at), std::string::npos) << printed.substr(at);
    EXPECT_EQ(printed.back(), '\n');
    for (const char* name : {"length", "softhomo", "whomo", "bbfull", "regr"}) {
        printed = test::run_handler(list_macro_expressions, (std::string("?") + name + ";").c_str());
        EXPECT_EQ(printed.compare(0, 2 + std::strlen(name), std::string("\n") + name + " "), 0)
            << printed;
        // The name with its newline and blank takes 2 characters more than its length, so at least
        // 9 characters of help text must follow.
        EXPECT_GT(printed.size(), 10 + std::strlen(name)) << printed;
    }
    printed = test::run_handler(list_macro_expressions, "?nosuch;");
    EXPECT_EQ(printed, "\nnosuch: invalid macro expression\n");
    int found = 0;
    eval_named_expression("nosuch", &found);
    EXPECT_EQ(found, 0);
}

// Every name the evaluator knows has its handler: none is refused as missing.
TEST(MacroExpressions, EveryNameHasItsHandler) {
    for (const named_expression_row* row : named_expression_rows()) {
        // Heading rows are no expressions and need no handler.
        if (row->name[0] != '\r') {
            EXPECT_NE(row->handler, nullptr) << row->name;
        }
    }
}
