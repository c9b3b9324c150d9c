// Steering and variable transfers without tasks: the options of "stop" as codes, the text that
// "slaveset" sends (blank runs, quoted values, the first ";" ending it), and the
// refusals of "slaveset" and "slaveget" that end the command before anything is sent (a job
// entry made by hand).
#include "parallel/pzem.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "macro/macro_state.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

// The lambdas given to run_handler capture nothing, so they leave what the reader returned in
// these two variables, where the test body can check it.
int stop_code_read = 0;
int condition_bytes = 0;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// One MPI job of three tasks named j1, active, that nothing can be sent to.
void one_job_of_three() {
    test::read_matrix("'four' 6 4 a 000000 b 011000 c 011110 d 111111 ;", 1);
    mpi = 1;
    mpi_alloc_joblist();
    // Clears what an earlier user of entry 0 may have left, so the fields not set below are zero.
    std::memset(&mpi_joblist[0], 0, sizeof mpi_joblist[0]);
    mpi_joblist[0].active = 1;
    // Tasks count from 0: with 3 of them the highest is 2, which is why "[j1 3]" is refused below
    // while "[j1 1]" gets past that check.
    mpi_joblist[0].tasks = 3;
    mpi_joblist[0].comm = -1;
    std::strcpy(mpi_joblist[0].name, "j1");
    mpi_jobsdone = 1;
}

// Retires entry 0 and the job count; mpi stays 1 and the list stays allocated.
void no_jobs() {
    mpi_joblist[0].active = 0;
    mpi_joblist[0].tasks = 0;
    mpi_jobsdone = 0;
}

}  // namespace

TEST(StopOptions, WordsAreAbbreviationsAndTheirCodesAreOred) {
    struct Case {
        const char* text;
        // wait is 16, loops 32, all 64 and searches 128: "w l" gives 16 | 32 = 48, and all four
        // give 240. A repeated word adds nothing, so "w w" stays 16.
        int code;  // 0: refused with the message
        const char* message;
    } cases[] = {
        {"[ w l ]", 48, ""},
        {"[wait loops]", 48, ""},
        {"[ all ]", 64, ""},
        {"[ s ]", 128, ""},
        {"[ w w ]", 16, ""},
        {"[ lo se a w ]", 240, ""},
        {"[ ]", 0, "P-ZEM: stop: specify options wait, loops, searches, or all"},
        {"[ loops bogus ]", 0, "P-ZEM: unidentified keyword in stop options: bogus"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        // No case expects -1, so a code left by the case before can't pass for this one's.
        stop_code_read = -1;
        std::string out =
            test::run_handler([] { stop_code_read = read_stop_options(); }, c.text, &ok);
        EXPECT_EQ(ok, c.code != 0) << c.text;
        if (c.code)
            EXPECT_EQ(stop_code_read, c.code) << c.text;
        else
            EXPECT_TRUE(contains(out, c.message)) << c.text << " gave " << out;
    }
}

TEST(SlavesetText, BlankRunsShrinkQuotedValuesAreCopiedAndTheLimitHolds) {
    bool ok = false;
    // Gives a the value 3, which the single-quoted 'a' below turns into; the double-quoted "a" is
    // copied as it stands, quotes included.
    test::run_commands("macro=; var: a; set a 3;", &ok);
    ASSERT_TRUE(ok);
    struct Case {
        std::string text;
        // Counts the closing zero: "x 5 ;" is 5 characters, so 6 bytes. A lone ";" gives 0, not 2.
        int bytes;
        const char* stored;
    } cases[] = {
        {";", 0, ""},
        {"  x 5 ;", 6, "x 5 ;"},
        {"x    5;", 5, "x 5;"},
        {"b 'a' ;", 6, "b 3 ;"},
        {"b \"a\" ;", 8, "b \"a\" ;"},
        {"b \"a;\" ;", 6, "b \"a;"},
    };
    for (const Case& c : cases) {
        condition_bytes = -1;
        // 16 bytes cover the longest text expected here, 7 characters and its zero.
        std::memset(condstring, 0, 16);
        test::run_handler([] { condition_bytes = read_condition_string(); }, c.text.c_str(), &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(condition_bytes, c.bytes) << c.text << " stored " << condstring;
        if (c.bytes) {
            EXPECT_STREQ(condstring, c.stored) << c.text;
        }
    }
}

TEST(SlaveTransfers, RefusalsBeforeAnythingIsSent) {
    one_job_of_three();
    bool ok = false;
    // k has one cell and m two, both too few for a value from each of 3 slaves.
    test::run_commands("macro=; var: k m[2];", &ok);
    ASSERT_TRUE(ok);
    // The first two rows pair a shortened word with mode 2, the next two the full word with a
    // lower mode, so each pair meets its own check.
    struct Case {
        void (*handler)();
        const char* typed;
        int protection;
        const char* text;
        const char* message;
    } cases[] = {
        {cmd_slaveset, "slaves", 2, "[j1] x 1;", "Command slaveset can't be truncated"},
        {cmd_slaveget, "slaveg", 2, "[j1] k x;", "Command slaveget can't be truncated"},
        {cmd_slaveset, "slaveset", 1, "[j1] x 1;", "P-ZEM: slaveset requires protection mode 2"},
        {cmd_slaveget, "slaveget", 0, "[j1] k x;", "P-ZEM: slaveget requires protection mode 2"},
        {cmd_slaveset, "slaveset", 2, "j1 x 1;", "Expected opening brackets"},
        {cmd_slaveset, "slaveset", 2, "[j1 3] x 1;", "P-ZEM: no task 3 in job j1"},
        {cmd_slaveget, "slaveget", 2, "[j1 3] k x;", "P-ZEM: no task 3 in job j1"},
        {cmd_slaveget, "slaveget", 2, "[j2] k x;", "P-ZEM: no active job named j2"},
        {cmd_slaveget, "slaveget", 2, "[j1] k x;", "can't hold arrays from 3 slaves"},
        {cmd_slaveget, "slaveget", 2, "[j1] m x;", "can't hold arrays from 3 slaves"},
        {cmd_slaveget, "slaveget", 2, "[j1 1] k : x;",
         "When retrieving from a single task, cannot use \":\" operator"},
    };
    int saved = macprotmod;
    for (const Case& c : cases) {
        // The handler is called directly, so the word as typed has to be put in cmdname by hand
        // for the truncation check to see it.
        std::strcpy(cmdname, c.typed);
        macprotmod = c.protection;
        std::string out = test::run_handler(c.handler, c.text, &ok);
        EXPECT_FALSE(ok) << c.typed << " " << c.text;
        EXPECT_TRUE(contains(out, c.message)) << c.typed << " " << c.text << " gave " << out;
    }
    // Restored before the last check, which therefore runs in the mode the test started with, not
    // in one from the table.
    macprotmod = saved;
    // Nothing after the brackets sends nothing.
    std::strcpy(cmdname, "slaveset");
    EXPECT_TRUE(test::run_handler(cmd_slaveset, "[j1] ;", &ok).empty());
    EXPECT_TRUE(ok);
    no_jobs();
}
