// The help store against the command table: one entry for each row but the separator, no entry
// for a name outside the table (but the commands still to come, listed here), no line longer
// than 89 characters, and a full text for every command that is built.
#include "help/help.h"
#include "interp/dispatch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace zem;

namespace {

// Entries written ahead of their commands, so that the help is there when they land.
const std::set<std::string> help_entries_ahead = {"bremlist"};

}  // namespace

TEST(HelpStore, OneEntryForEachRowOfTheTable) {
    std::map<std::string, int> entries;
    for_each_help_entry([&](const help_entry_rec& e) { ++entries[e.name]; });
    for (const auto& [name, n] : entries) EXPECT_EQ(n, 1) << "entries named " << name;
    std::set<std::string> rows;
    for (int i = 0; command_table[i].name; ++i) {
        const command_row& row = command_table[i];
        if (row.name[0] == '\n') continue;
        rows.insert(row.name);
        const help_entry_rec* e = find_help_entry(row.name);
        ASSERT_NE(e, nullptr) << "no help text for \"" << row.name << "\"";
        if (row.handler != cmd_not_available) {
            EXPECT_EQ(e->depth, help_full) << "\"" << row.name << "\" is built; its text is brief";
        }
    }
    EXPECT_EQ(rows.size(), 203u);
    for (const auto& [name, n] : entries)
        EXPECT_TRUE(rows.count(name) || help_entries_ahead.count(name))
            << "help text for \"" << name << "\", which is no command";
}

TEST(HelpStore, LinesFitAndTextsAreNotEmpty) {
    for_each_help_entry([&](const help_entry_rec& e) {
        const char* p = e.text;
        if (*p == '\n') ++p;
        // "barplot" prints its own lines.
        if (std::strcmp(e.name, "barplot") != 0) {
            EXPECT_NE(*p, 0) << e.name;
        }
        while (*p) {
            const char* end = std::strchr(p, '\n');
            size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            EXPECT_LE(len, 89u) << e.name << ": " << std::string(p, len);
            if (!end) break;
            p = end + 1;
        }
    });
}

TEST(HelpStore, QuotedTextsStandAsTheyAre) {
    struct quoted {
        const char* name;
        const char* text;
    };
    const quoted cases[] = {
        {"keep", "N   keep no more than N trees, discard the rest"},
        {"exit", "   ditto!"},
        {"quit", "quit the program"},
        {"zzz", "   Go to sleep!! (=quit)"},
        {"thanks", "show acknowledgments"},
        {"slaveproc", "reserved for use by parent process, in parallel ZEM"},
        {"beep", "=   beep on errors and warning messages\n-   don't (default)"},
    };
    for (const quoted& q : cases) {
        const help_entry_rec* e = find_help_entry(q.name);
        ASSERT_NE(e, nullptr) << q.name;
        const char* text = e->text[0] == '\n' ? e->text + 1 : e->text;
        EXPECT_STREQ(text, q.text) << q.name;
    }
    const help_entry_rec* bground = find_help_entry("bground");
    ASSERT_NE(bground, nullptr);
    EXPECT_EQ(std::strncmp(bground->text + 1,
                           "as first argument when calling ZEM, it tells it to run in background.",
                           69),
              0);
}
