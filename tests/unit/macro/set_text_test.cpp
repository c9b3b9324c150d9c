// The set command run on a stored text, as a slave runs the texts of "slaveset": the text
// stores as if typed after "set" (its forms, in float and in integer mode), and the word
// buffer, the command named and the macro read pointer come back as they were.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

class SetFromText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::macros_off_with_default_settings());
        ASSERT_TRUE(test::run_commands("macro=; var: a b c d e;"));
    }
    void TearDown() override {
        test::run_commands("macro-;");
        nofloats = 0;
    }
};

// Runs `text` through run_set_from_text as a command's handler would, with a word in the
// buffer that is not "set"; checks that the buffer, the command and the read pointer are
// kept.
void run_text(const char* text) {
    std::strcpy(cmdname, "slaveset");
    const char* command = current_command = "slaveset";
    char* read = macro_read_ptr;
    run_set_from_text(text);
    EXPECT_STREQ(cmdname, "slaveset") << text;
    EXPECT_EQ(current_command, command) << text;
    EXPECT_EQ(macro_read_ptr, read) << text;
}

}  // namespace

TEST_F(SetFromText, StoresAsTypedAfterSetAndKeepsTheCommandBuffer) {
    struct row {
        const char* text;
        int cell;
        double value;
    };
    const row rows[] = {
        {"3 2*4;", 3, 8},      {"3 += 2;", 3, 10},  {"d ++;", 3, 11},
        {"= 1 5;", 1, 5},      {"b *= 3;", 1, 15},  {"e - 4;", 4, -4},
        {"a 1+3*2;", 0, 8},
    };
    for (const row& r : rows) {
        run_text(r.text);
        EXPECT_EQ(cell_value(r.cell), r.value) << r.text;
    }
    ASSERT_TRUE(test::run_commands("macro-; macfloat-; macro=; var: a b c d e;"));
    run_text("c = -7;");
    run_text("c /= 2;");
    EXPECT_EQ(iusvar[2], -3);
}
