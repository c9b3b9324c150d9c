// The nested instruction runners: a stored text runs its commands and hands back to the
// caller's reading position; an error inside closes every level; the refusals for length and
// for a full stack; the iterator bodies' end words; the push-only variants; and "runc".
#include "interp/runners.h"
#include "cscript/cscript.h"
#include "cscript/runc_cmd.h"
#include "interp/args.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "macro/macro.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The row "thanks" runs this probe while a test lives: it records its number and the first
// argument of the level it was read from.
std::vector<int> calls;
std::vector<std::string> first_args;

// Reads its number straight from the text being run, so `calls` lists which commands ran and in
// what order. A missing argument is stored as "", which keeps both vectors the same length and
// avoids building a string from a null pointer.
void probe() {
    calls.push_back(read_int_arg());
    first_args.push_back(input_arg(1) ? input_arg(1) : "");
}

// Gives back what framed_call returns; the tests expect 0 when an error cut the call short. `fn`
// is a plain function pointer, so lambdas passed here cannot capture, and that is why the texts
// they use are static.
int framed(void (*fn)()) {
    inbground = 0; // an error in the background would end the process
    int done = framed_call([](void* f) { reinterpret_cast<void (*)()>(f)(); },
                           reinterpret_cast<void*>(fn));
    inbground = 1;
    return done;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string next_word() {
    read_word();
    return cmdname;
}

std::string stored(const std::string& text) { return text + END_OF_STORED_TEXT; }

// Each test runs with the handler of the "thanks" row swapped for the probe. SetUp saves the real
// handler before replacing it, and TearDown puts it back and closes input levels a test left open,
// so neither reaches the next test.
struct Runners : ::testing::Test {
    void (*saved_handler)() = nullptr;
    int row = find_command_row("thanks");
    void SetUp() override {
        test::set_input("");
        saved_handler = command_table[row].handler;
        command_table[row].handler = probe;
        calls.clear();
        first_args.clear();
        mybeep = 0;
    }
    void TearDown() override {
        command_table[row].handler = saved_handler;
        close_all_inputs();
    }
};

} // namespace

// "before" is consumed first, so the caller stands in the middle of its line when the stored text
// starts. Reading "after" at the end shows that the position came back exactly. The text also
// holds empty commands and a line break ahead of its last semicolon, which must not end the run
// early.
TEST_F(Runners, AStoredTextRunsItsCommandsAndHandsBack) {
    test::set_input("before after;");
    read_word();
    unsigned char was_silent = silent;
    jaking = 0;
    run_search_commands(stored("thanks 1; ;; thanks 2\n;").c_str());
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(silent, was_silent);
    EXPECT_EQ(jaking, 0);
    EXPECT_EQ(next_word(), "after");
}

TEST_F(Runners, WithoutTheMarkerTheCallersNextCommandRunsToo) {
    test::set_input("thanks 9; thanks 10;");
    // The text ends with no marker, so the runner goes on into the caller's input and runs "thanks
    // 9" before it returns. It stops ahead of that command's semicolon, so the checks below find
    // ';' and then the second "thanks".
    run_resample_commands("thanks 1;");
    EXPECT_EQ(calls, (std::vector<int>{1, 9}));
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(next_word(), "thanks");
}

TEST_F(Runners, TheStoredTextSeesTheCallersArgumentsAndLeavesThemAlone) {
    FILE* f = std::fopen("runners_test_args.run", "wb");
    // The file only has to exist, so that cmd_run_file can open a level with "first" and "second"
    // as its arguments. The test does not read its contents.
    std::fputs("rest;\n", f);
    std::fclose(f);
    test::capture out;
    test::set_input("runners_test_args.run first second;");
    read_word();
    cmd_run_file();
    char* pool = argpool_top;
    // The stored text runs one level above the file, yet the probe's input_arg(1) must find
    // "first". The depth of 1 afterwards shows that only the stored text's level was closed.
    run_dcomp_commands(stored("thanks 1;").c_str());
    EXPECT_EQ(first_args, (std::vector<std::string>{"first"}));
    EXPECT_EQ(input_depth(), 1);
    EXPECT_EQ(argpool_top, pool); // the caller's arguments are still its own
    EXPECT_STREQ(input_arg(2), "second");
    std::remove("runners_test_args.run");
}

// The command ahead of the bad one has already run when the error comes, and the one behind it
// must not run, so `calls` holds just 1. The depth of 0 covers the stored text's own level too.
// The second half repeats this with a number standing where a command should be.
TEST_F(Runners, AnErrorInsideClosesEveryLevel) {
    test::capture out;
    test::set_input("thanks 7;");
    static const std::string text = stored("thanks 1; nosuchcommand; thanks 2;");
    auto run = [] { run_search_commands(text.c_str()); };
    EXPECT_EQ(framed(run), 0);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(input_depth(), 0);
    EXPECT_TRUE(holds(out.text(), "Unknown command: nosuchcommand \n"));
    static const std::string bad = stored("thanks 1; 5;");
    auto run_bad = [] { run_sector_commands(bad.c_str()); };
    test::set_input(";");
    EXPECT_EQ(framed(run_bad), 0);
    EXPECT_TRUE(holds(out.text(), "Found '5' when expecting a command"));
    EXPECT_EQ(input_depth(), 0);
}

TEST_F(Runners, TextsOfTheFullLengthAreRefused) {
    test::capture out;
    test::set_input(";");
    static std::string text;
    // "thanks 3;" has 9 characters, so 9 + 4117 blanks + 1 marker make 4127, the longest text
    // accepted. The blank inserted below makes 4128, which is refused although the message calls
    // that the maximum. The static string is assigned here, not initialized, so a repeated run
    // starts again from 4127.
    text = "thanks 3;" + std::string(4127 - 10, ' ') + END_OF_STORED_TEXT;
    ASSERT_EQ(text.size(), 4127u);
    run_search_commands(text.c_str());
    EXPECT_EQ(calls, (std::vector<int>{3}));
    text.insert(0, " ");
    auto run = [] { run_search_commands(text.c_str()); };
    EXPECT_EQ(framed(run), 0);
    EXPECT_TRUE(holds(out.text(), "Sorry, instructions are too long (4128 bytes; max. is 4128)"));
    // Still one call: the length is refused before a command of the text runs.
    EXPECT_EQ(calls.size(), 1u);
}

// run_task_commands only pushes its text, so empty texts fill the stack up to maxnest without
// running anything. The next runner must then refuse before its command is read, which leaves
// `calls` empty.
TEST_F(Runners, AFullStackRefusesWithTheDepth) {
    test::capture out;
    test::set_input(";");
    while (input_depth() < maxnest) run_task_commands("");
    auto run = [] { run_resample_commands("thanks 1;\x01"); };
    EXPECT_EQ(framed(run), 0);
    EXPECT_TRUE(holds(out.text(), "Can't run \"resample\" or \"qnelsen\" with 10 open files\n"
                                  "You may increase \"mxproc\" and try again"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Runners, PushedTextsAreReadByTheCallerAndPoppedBack) {
    test::set_input("abc rest;");
    read_word();
    unsigned char was_silent = silent;
    // ParseStateWas keeps this very address, not a copy, so the record has to outlive the pushed
    // level.
    static const cscript_parse_state_rec where{"s.c", nullptr, 12, 1};
    push_script_commands("hello world", &where);
    EXPECT_EQ(ParseStateWas, &where);
    EXPECT_EQ(silent, 7);
    EXPECT_EQ(input_depth(), 1);
    EXPECT_STREQ(input_name(), "ZEM commands from C-script");
    EXPECT_EQ(next_word(), "hello");
    EXPECT_EQ(next_word(), "world");
    // The pushed text has no semicolon of its own and the caller's "rest" is still unread, so this
    // ';' was supplied at the end of the pushed text.
    EXPECT_EQ(read_nonblank(), ';');
    pop_script_input();
    // The script push set `silent` to 7. The test restores it by hand, so that the check after the
    // task push below can show that a task text leaves it alone.
    silent = was_silent;
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(next_word(), "rest");
    // a task's text is read by the command loop: here, by run_one_command
    test::set_input(";");
    run_task_commands("thanks 4");
    EXPECT_EQ(silent, was_silent);
    run_one_command();
    EXPECT_EQ(calls, (std::vector<int>{4}));
    test::capture out;
    // The limit here is 4112, not the 4128 of the stored texts, and again a text of exactly the
    // stated maximum is refused.
    static const std::string long_text(4112, 'x');
    auto push = [] { push_script_commands(long_text.c_str(), nullptr); };
    EXPECT_EQ(framed(push), 0);
    EXPECT_TRUE(holds(out.text(), "Sorry, instructions are too long (4112 bytes; max. is 4112)"));
}

TEST_F(Runners, ALongScriptTextIsReadInPlace) {
    test::set_input("after;");
    // a static buffer lies below the input stack, which is where pushing a character back
    // in a text read in place would go wrong if the level's start were not known
    static char buffer[6000];
    // An empty string printed with width 5000 gives 5000 blanks, so the text is 9 + 5000 + 9 =
    // 5018 characters. That is beyond the limits of the copying runners and still fits the buffer.
    std::snprintf(buffer, sizeof buffer, "thanks 5;%5000sthanks 6;", "");
    run_script_commands(buffer, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{5, 6}));
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(next_word(), "after");
    // The text ends at the first zero; the four zeros behind it keep a short look past the end
    // inside the array.
    std::vector<char> small = {'t', 'h', 'a', 'n', 'k', 's', ' ', '8', ';', 0, 0, 0, 0, 0};
    run_script_commands(small.data(), nullptr);
    EXPECT_EQ(calls.back(), 8);
}

TEST_F(Runners, IteratorBodiesEndAtTheirOwnWords) {
    test::capture out;
    test::set_input(";");
    static std::string bodies[2];
    static char* levels[2];
    cursinsts = levels;
    curse_recs_level = 0;
    // The "\x02" escape stops at 't' because that is not a hexadecimal digit; a body starting with
    // a letter from a to f would be swallowed into it. "killtrav" ends this body, so "thanks 2"
    // must not run.
    bodies[0] = "\x02thanks 1; killtrav; thanks 2;" + std::string(1, END_OF_STORED_TEXT);
    levels[0] = bodies[0].data();
    gkeep_reconstructing = 1;
    run_user_commands(1);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(gkeep_reconstructing, 0);
    EXPECT_EQ(curse_recs_level, 0);
    EXPECT_EQ(input_depth(), 0);
    EXPECT_EQ(jaking, 0);
    // a reconstruction body has no mark and its own end word
    bodies[0] = "thanks 3; killrecs; thanks 4;" + std::string(1, END_OF_STORED_TEXT);
    // Assigning the string may move its storage, so the level's pointer is taken again after each
    // change.
    levels[0] = bodies[0].data();
    run_user_commands(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    // another kind's end word is an unknown command
    bodies[0] = "\x03thanks 5; killrecs;" + std::string(1, END_OF_STORED_TEXT);
    levels[0] = bodies[0].data();
    auto run = [] { run_user_commands(3); };
    EXPECT_EQ(framed(run), 0);
    EXPECT_TRUE(holds(out.text(), "Unknown command: killrecs"));
    EXPECT_EQ(input_depth(), 0);
    // TearDown does not touch these globals, so they are reset here; otherwise cursinsts would go
    // on pointing at this test's table.
    cursinsts = nullptr;
    curse_recs_level = 0;
}

TEST_F(Runners, RuncSettingsAndRefusals) {
    test::capture out;
    test::set_input(";");
    cmd_runc(); // nothing
    EXPECT_EQ(read_nonblank(), ';');
    test::set_input("[ 200;");
    cmd_runc();
    EXPECT_EQ(safe_cscript_mem, 200);
    test::set_input("[;");
    // "[" without a number changes nothing but reports the current setting, so the same line is
    // expected twice in a row.
    cmd_runc();
    EXPECT_EQ(safe_cscript_mem, 200);
    EXPECT_TRUE(holds(out.text(),
                      "Safe memory handling will keep track of up to 200 allocations\n"
                      "Safe memory handling will keep track of up to 200 allocations\n"));
    // The second row's 62 blanks must count as no arguments, so the run gets as far as opening the
    // file. The third has 31 arguments, which with the name make 32 and are refused. An argument
    // or a file name of 160 characters is one too many.
    struct refusal {
        std::string text, message;
    } cases[] = {
        {"myscript a b;", "can't read file myscript"},
        {"myscript" + std::string(31 * 2, ' ') + ";", "can't read file myscript"},
        {"s 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31;",
         "Too many arguments for cscript ! (max=32)"},
        {"s " + std::string(160, 'a') + ";", "Argument too long"},
        {std::string(160, 'n') + ";", "File name too long (max.: 159 characters)"},
    };
    for (const refusal& r : cases) {
        test::set_input(r.text.c_str());
        EXPECT_EQ(framed(cmd_runc), 0) << r.text;
        EXPECT_TRUE(holds(out.text(), r.message)) << r.text;
        EXPECT_EQ(running_cscript, 0);
    }
    // Set by hand to stand for a running script; both "[" with a value and a new script must then
    // be refused.
    running_cscript = 1;
    test::set_input("[ 5;");
    EXPECT_EQ(framed(cmd_runc), 0);
    EXPECT_TRUE(
        holds(out.text(), "Sorry, cannot change status of safe memory while running a C-script"));
    // the recovery ended the script run it found
    EXPECT_EQ(running_cscript, 0);
    running_cscript = 1;
    test::set_input("! x;");
    EXPECT_EQ(framed(cmd_runc), 0);
    EXPECT_TRUE(holds(out.text(), "Cannot call a C-script from a C-script!"));
    running_cscript = 0;
}
