// Texts read in place (a master's instructions, read by a slave's bottom level and by a level
// its "goto myself" opens): the end of such a text, and where a slave goes after an error.
#include "interp/input.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/interp_rows.h"
#include "parallel/parallel_state.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

std::string read_chars(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(gtch());
    return s;
}

// The master's text in a block whose bytes after the terminator are a guard.
struct guarded_master_text {
    char block[96];
    size_t len;
    explicit guarded_master_text(const char* text) {
        std::memset(block, 'G', sizeof block);
        len = std::strlen(text);
        std::memcpy(block, text, len + 1);
    }
    bool guard_intact() const {
        for (size_t i = len + 1; i < sizeof block; ++i)
            if (block[i] != 'G') return false;
        return true;
    }
};

}  // namespace

TEST(InPlaceText, ALevelReadingTheMasterTextEndsWithoutWritingPastIt) {
    guarded_master_text master("quote a;");
    test::set_input("tail;");
    test::capture out;
    input_from_master = master.block;
    interp_macro_calls.set_macro_read_pointer(get_read_pos());
    std::strcpy(cmdname, "myself");
    open_master_text_input();
    push_input_source_at_resume();
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(read_chars(8), "quote a;");
    // the used-up level still ends the command in hand, and a step back re-reads its "\n"
    EXPECT_EQ(read_chars(1), "\n");
    ungtch();
    EXPECT_EQ(read_chars(2), "\n;");
    EXPECT_EQ(input_at_eof(), 1);
    EXPECT_TRUE(master.guard_intact());
    EXPECT_STREQ(master.block, "quote a;");
    // the next read closes the level and goes back to the text below
    EXPECT_EQ(read_chars(5), "tail;");
    EXPECT_EQ(input_depth(), 0);
    input_from_master = nullptr;
}

TEST(InPlaceText, AfterAnErrorASlaveGoesOnAtTheLastReturnUnlessRewound) {
    static char master[] = "quote a, return; quote b; return ;";
    test::screen_muted muted;
    iamslave = 1;
    input_from_master = master;
    init_base_input();
    EXPECT_EQ(input_is_terminal(), 0);
    // the bottom level reads the master's text in place; a comma there ends a command
    EXPECT_EQ(read_chars(8), "quote a;");
    // an error: the slave's next command is the last "return" of its instructions
    EXPECT_EQ(framed_call([](void*) { error_exit("oops"); }, nullptr), 0);
    EXPECT_EQ(slave_in_error, 1);
    EXPECT_EQ(read_chars(6), "return");
    EXPECT_EQ(read_chars(2), " ;");
    // a rewind asked for by the master leaves the read position alone
    init_base_input();
    EXPECT_EQ(read_chars(5), "quote");
    rewind_instructions = 1;
    EXPECT_EQ(framed_call([](void*) { error_exit("oops"); }, nullptr), 0);
    EXPECT_EQ(rewind_instructions, 0);
    EXPECT_EQ(read_chars(2), " a");
    slave_in_error = 0;
    iamslave = 0;
    input_from_master = nullptr;
    init_base_input();
}
