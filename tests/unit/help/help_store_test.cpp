// The help store against the command table: one entry for each row but the separator, no entry
// for a name outside the table (but the ones listed here), and no line longer than 89
// characters.
#include "help/help.h"
#include "interp/dispatch.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace zem;

namespace {

// Entries that are no row of the table: "bremlist", the Bremer list of the expression language.
const std::set<std::string> help_entries_off_table = {"bremlist"};

}  // namespace

// Counts the visits per name, so a name stored twice shows up as 2. The table is then walked up to
// the row whose name is null, and the match is checked both ways: each row must have an entry, and
// each entry must be a row or stand in the exception set. A missing entry ends the test at once,
// since the ASSERT returns from it.
TEST(HelpStore, OneEntryForEachRowOfTheTable) {
    std::map<std::string, int> entries;
    for_each_help_entry([&](const help_entry_rec& e) { ++entries[e.name]; });
    for (const auto& [name, n] : entries) EXPECT_EQ(n, 1) << "entries named " << name;
    std::set<std::string> rows;
    for (int i = 0; command_table[i].name; ++i) {
        const command_row& row = command_table[i];
        // The separator is known by the newline that starts its name. It has no help text, so it
        // is neither looked up nor counted among the 203.
        if (row.name[0] == '\n') continue;
        rows.insert(row.name);
        const help_entry_rec* e = find_help_entry(row.name);
        ASSERT_NE(e, nullptr) << "no help text for \"" << row.name << "\"";
    }
    // Counts distinct names, since rows is a set. A new command changes this number and both
    // totals in EveryTextHasItsLength.
    EXPECT_EQ(rows.size(), 203u);
    for (const auto& [name, n] : entries)
        EXPECT_TRUE(rows.count(name) || help_entries_off_table.count(name))
            << "help text for \"" << name << "\", which is no command";
}

// Cuts each text at its newlines and measures the pieces. For "ab\ncd" it measures 2, steps past
// the newline, measures 2 again and stops, as no newline follows.
TEST(HelpStore, LinesFitAndTextsAreNotEmpty) {
    for_each_help_entry([&](const help_entry_rec& e) {
        const char* p = e.text;
        // One newline may open a text without counting as a line. A text that is nothing but that
        // newline still fails the check for emptiness below.
        if (*p == '\n') ++p;
        // "barplot" prints its own lines.
        if (std::strcmp(e.name, "barplot") != 0) {
            EXPECT_NE(*p, 0) << e.name;
        }
        while (*p) {
            const char* end = std::strchr(p, '\n');
            // The last line usually has no newline after it, so its length runs to the end of the
            // string.
            size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            EXPECT_LE(len, 89u) << e.name << ": " << std::string(p, len);
            if (!end) break;
            p = end + 1;
        }
    });
}

// Compares whole texts, leading blanks included, so a change of spacing in one of these entries
// fails here.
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
        // Drops the optional opening newline, so the expected strings above can be written without
        // it.
        const char* text = e->text[0] == '\n' ? e->text + 1 : e->text;
        EXPECT_STREQ(text, q.text) << q.name;
    }
    const help_entry_rec* bground = find_help_entry("bground");
    ASSERT_NE(bground, nullptr);
    // The +1 steps over the character in front of the sentence, and 69 is the length of the
    // sentence itself. The text after it is not compared here.
    EXPECT_EQ(std::strncmp(bground->text + 1,
                           "as first argument when calling ZEM, it tells it to run in background.",
                           69),
              0);
}

namespace {

// How many lines each command's text holds.
const std::map<std::string, int> help_line_counts = {
    {"absincl", 2}, {"agroup", 7}, {"alltrees", 4}, {"ancstates", 2}, {"apo", 12}, {"bbreak", 81},
    {"beep", 2}, {"best", 6}, {"bground", 21}, {"blength", 18}, {"blocks", 6}, {"break", 7},
    {"bsupport", 41}, {"ccode", 21}, {"cdir", 1}, {"change", 6}, {"chkmoves", 24}, {"chomo", 2},
    {"ckeep", 1}, {"clbuffer", 2}, {"cls", 1}, {"cnames", 29}, {"collapse", 21}, {"comcomp", 3},
    {"condense", 9}, {"constrain", 2}, {"costs", 37}, {"cscores", 2}, {"cstree", 15},
    {"dcomp", 131}, {"dmerge", 7}, {"drift", 30}, {"echo", 5}, {"edit", 6}, {"exit", 1},
    {"export", 20}, {"fillsank", 2}, {"fit", 5}, {"force", 30}, {"freqdifs", 8}, {"hambaln", 18},
    {"help", 9}, {"hold", 11}, {"hybrid", 16}, {"ienum", 10}, {"incltax", 2}, {"info", 2},
    {"keep", 1}, {"kleex", 8}, {"length", 2}, {"lik", 2}, {"lintrees", 3}, {"lmark", 190},
    {"lmbox", 21}, {"lmrealign", 28}, {"log", 3}, {"lquote", 9}, {"lset", 293}, {"majority", 8},
    {"map", 4}, {"matchtax", 72}, {"minmax", 6}, {"mixtrees", 5}, {"mkmap", 22}, {"mono", 15},
    {"mrp", 3}, {"mult", 40}, {"mxproc", 1}, {"mxram", 16}, {"naked", 4}, {"nelsen", 10},
    {"nstates", 62}, {"outgroup", 17}, {"pause", 2}, {"pcrprune", 27}, {"pfijo", 49},
    {"procedure", 15}, {"pruncom", 2}, {"prunmajor", 25}, {"prunnelsen", 21}, {"pruntax", 6},
    {"prupdn", 44}, {"pzem", 268}, {"qcollapse", 2}, {"qnelsen", 6}, {"quit", 1}, {"quote", 6},
    {"randtrees", 5}, {"ratchet", 20}, {"rcompl", 12}, {"rdir", 1}, {"rebuild", 40}, {"recons", 16},
    {"report", 7}, {"reroot", 10}, {"resample", 58}, {"resols", 8}, {"rfreqs", 11}, {"riddup", 6},
    {"rseed", 21}, {"run", 3}, {"runc", 42}, {"save", 8}, {"scores", 7}, {"screen", 1},
    {"sectsch", 83}, {"shortread", 3}, {"shpcomp", 21}, {"silent", 4}, {"slaveproc", 1},
    {"slfwt", 43}, {"smatrix", 87}, {"sort", 4}, {"sprdiff", 41}, {"subopt", 5}, {"svtxt", 1},
    {"system", 1}, {"tables", 3}, {"tagset", 1}, {"taxcode", 2}, {"taxlabels", 2}, {"taxname", 20},
    {"taxonomy", 65}, {"tchoose", 2}, {"tcomp", 86}, {"tequal", 1}, {"tfuse", 53}, {"tgroup", 26},
    {"thanks", 1}, {"timeout", 5}, {"tnodes", 2}, {"tplot", 17}, {"tread", 32}, {"tsave", 11},
    {"tshrink", 8}, {"tsize", 1}, {"ttags", 109}, {"tvault", 43}, {"txtsize", 5}, {"tzert", 1},
    {"unique", 2}, {"unshared", 2}, {"usminmax", 21}, {"view", 18}, {"vlinks", 67}, {"vodu", 28},
    {"vversion", 1}, {"warn", 2}, {"watch", 5}, {"xcomp", 8}, {"xgroup", 32}, {"xinact", 3},
    {"xlinks", 748}, {"xmult", 128}, {"xperm", 2}, {"xread", 92}, {"xvodu", 122}, {"xwipe", 1},
    {"zzz", 1}, {"bandb", 21}, {"barplot", 85}, {"chkbreak", 1}, {"combine", 24}, {"continue", 1},
    {"copytree", 13}, {"cutbranch", 1}, {"else", 1}, {"end", 1}, {"endbranch", 1}, {"endloop", 1},
    {"endswap", 1}, {"errmsg", 1}, {"forfiles", 16}, {"goto", 10}, {"hifile", 41}, {"if", 8},
    {"iternucrecs", 13}, {"iterrecs", 45}, {"killfiles", 1}, {"label", 1}, {"loop", 15},
    {"macfloat", 10}, {"macreport", 2}, {"macro", 12}, {"macseed", 1}, {"maketable", 14},
    {"private", 1}, {"progress", 4}, {"recurse", 7}, {"resetswap", 2}, {"resettime", 1},
    {"return", 3}, {"safe", 3}, {"set", 77}, {"setarray", 3}, {"setloop", 1}, {"slaveget", 36},
    {"slaveset", 4}, {"sprit", 2}, {"tbrit", 2}, {"travtree", 28}, {"var", 128}, {"xend", 2},
};

// Counts newlines plus one, after skipping one opening newline: "\na\nb" gives 2. A closing
// newline adds a line, so "a\n" also gives 2, and an empty text gives 1.
int help_text_lines(const char* text) {
    if (*text == '\n') ++text;
    int n = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++n;
    return n;
}

}  // namespace

// Checks the expected numbers themselves first, then measures the stored texts against them.
TEST(HelpStore, EveryTextHasItsLength) {
    int total = 0;
    for (const auto& [name, n] : help_line_counts) total += n;
    // std::map silently drops a repeated key from its initializer list, so a name entered twice
    // above would show as a smaller size.
    EXPECT_EQ(help_line_counts.size(), 203u);
    // Any change to a count above has to be matched here. The sum includes the 85 of "barplot",
    // which is never measured.
    EXPECT_EQ(total, 5011);
    for (int i = 0; command_table[i].name; ++i) {
        const command_row& row = command_table[i];
        if (row.name[0] == '\n') continue;
        auto want = help_line_counts.find(row.name);
        ASSERT_NE(want, help_line_counts.end()) << row.name;
        // The skip comes after the lookup, so "barplot" must still have a row in the map.
        if (std::strcmp(row.name, "barplot") == 0) continue;
        const help_entry_rec* e = find_help_entry(row.name);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(help_text_lines(e->text), want->second) << "lines of \"" << row.name << "\"";
    }
}
