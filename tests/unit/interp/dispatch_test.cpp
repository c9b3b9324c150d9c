// The command table's shape and what abbreviations select: the order of the rows decides it.
#include "interp/dispatch.h"
#include "interp/args.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>

using namespace zem;

TEST(CommandTable, HasEveryRowInItsPlace) {
    int rows = 0, timed = 0;
    std::set<std::string> names;
    // A row with a null name ends the table.
    for (int i = 0; command_table[i].name; ++i) {
        ++rows;
        timed += command_table[i].timed ? 1 : 0;
        // insert reports false for a name already in the set, so a duplicate row fails here.
        EXPECT_TRUE(names.insert(command_table[i].name).second) << command_table[i].name;
        EXPECT_NE(command_table[i].handler, nullptr) << command_table[i].name;
    }
    // The heading at row 159 is counted too: rows 0 to 158 come before it and 160 to 203 after it.
    // Adding or moving a row shifts these numbers.
    EXPECT_EQ(rows, 204);
    EXPECT_EQ(timed, 81);
    EXPECT_EQ(find_command_row("absincl"), 0);
    EXPECT_EQ(find_command_row("zzz"), 158);
    EXPECT_STREQ(command_table[159].name, "\nMACROS:");
    EXPECT_EQ(find_command_row("bandb"), 160);
    EXPECT_EQ(find_command_row("xend"), 203);
    EXPECT_EQ(command_table[find_command_row("mult")].topics, TOPIC_SEARCHING);
    EXPECT_EQ(command_table[find_command_row("goto")].topics, TOPIC_SCRIPTS);
    EXPECT_EQ(command_table[find_command_row("help")].topics, 0u);
    // A command may belong to several topics, kept as bits of one mask; "help" above has none.
    EXPECT_EQ(command_table[find_command_row("export")].topics,
              uint32_t{TOPIC_OUTPUT | TOPIC_SAVE | TOPIC_VARIOUS});
}

TEST(CommandTable, AbbreviationsSelectTheFirstRowInTableOrder) {
    // Where names share a prefix, the earlier row wins: "ex" gives export, and exit needs "exi".
    // The order is not purely alphabetical, since "qu" gives quote and not quit. Placing a new row
    // ahead of these can change what a short form runs.
    struct Case {
        const char* typed;
        const char* row;
    } cases[] = {
        {"m", "majority"}, {"mu", "mult"},      {"l", "log"},       {"li", "lintrees"},
        {"e", "edit"},     {"ex", "export"},    {"exi", "exit"},    {"p", "procedure"},
        {"qu", "quote"},   {"qui", "quit"},     {"sl", "slfwt"},    {"x", "xcomp"},
        {"u", "unique"},   {"g", "goto"},       {"mx", "mxram"},    {"mxp", "mxproc"},
        {"c", "ccode"},    {"cl", "cls"},       {"fi", "fit"},      {"tax", "taxcode"},
        {"taxn", "taxname"}, {"taxo", "taxonomy"}, {"bg", "bground"}, {"z", "zzz"},       {"end", "end"},
    };
    for (const auto& c : cases) {
        int row = command_row_by_prefix(c.typed);
        // This must stop the test, because a result of -1 would index before the table in the next
        // line.
        ASSERT_GE(row, 0) << c.typed;
        EXPECT_STREQ(command_table[row].name, c.row) << c.typed;
    }
    EXPECT_EQ(command_row_by_prefix("nosuch"), -1);
}

TEST(CmdnameMatchesOption, ComparesTheWordReadAsAPrefix) {
    test::init();
    // The word is put straight into the shared buffer that the argument readers fill, so no input
    // is needed. Zero means a match; "trx" fails at its third character.
    std::strcpy(cmdname, "tr");
    EXPECT_EQ(cmdname_matches_option("trees"), 0);
    std::strcpy(cmdname, "trx");
    EXPECT_NE(cmdname_matches_option("trees"), 0);
}
