// Scope lists on a small data set: numbers and ranges of trees, names of taxa and characters,
// "-" removals, groups in braces, blocks, tree nodes, complexes, host words, the lists a
// script hands over, and every refusal; then read_scope_range and the number checks.
#include "cscript/cscript.h"
#include "interp/args.h"
#include "interp/input.h"
#include "interp/scope.h"
#include "links/links.h"
#include "parallel/parallel.h"
#include "small_data.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

// Result of one parse in a form that compares and prints easily. A '?' in `marks` stands for a
// byte that is none of the three valid values, such as a 0x55 the parser never cleared.
struct parsed {
    int32_t result;
    std::string marks; // one character per item: '.' 0, '1' listed, '-' listed for removal
    int next;          // the character left unread
};

// `count` must stay below 64, because marks[count] is the guard byte that shows a write past the
// last item. With `names` null, items can be given by number only.
parsed parse(const char* text, const char* kind, int count, char* const* names = nullptr) {
    test::set_input(text);
    uint8_t marks[64];
    std::memset(marks, 0x55, sizeof marks); // the parser must clear what it owns
    parsed p;
    p.result = parse_scope_list(marks, 0, count, kind, names);
    for (int i = 0; i < count; ++i)
        p.marks += marks[i] == 0 ? '.' : marks[i] == 1 ? '1' : marks[i] == 0xFF ? '-' : '?';
    EXPECT_EQ(marks[count], 0x55) << "wrote past the items: " << text;
    p.next = gtch();
    return p;
}

// error_of returns the message of the error, or "" when there was none, so a text that is wrongly
// accepted fails the caller's search for the message.
std::string list_error(const char* text, const char* kind, int count, char* const* names) {
    return test::error_of([&] {
        test::set_input(text);
        uint8_t marks[64];
        parse_scope_list(marks, 0, count, kind, names);
    });
}

} // namespace

// Both ends belong to a range and may come in either order: "4.2" marks 2 to 4. A missing end
// means the first or last item. A blank before the dot is allowed, but one after it leaves the
// range open, so "3. 7" marks 3 to 9 and then 7 again. In "-2.3 +5" the minus covers the whole
// range and the plus returns to listing.
TEST(ScopeList, NumbersAndRanges) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* marks;
    } cases[] = {
        {"2.4 8;", "..111...1."}, {"4.2;", "..111....."},    {"8.;", "........11"},
        {".;", "1111111111"},     {".3;", "1111......"},     {"3 .7;", "...11111.."},
        {"3. 7;", "...1111111"},  {"0.9 -3;", "111-111111"}, {"-2.3 +5;", "..--.1...."},
        {"9.9 0;", "1........1"},
    };
    for (const Case& c : cases) {
        parsed p = parse(c.text, "tree", 10);
        EXPECT_EQ(p.marks, c.marks) << c.text;
        EXPECT_NE(p.result, 0) << c.text;
        EXPECT_EQ(p.next, ';') << c.text;
    }
}

TEST(ScopeList, EmptyListsAndWhatEndsAList) {
    test::small_data data;
    parsed p = parse("  ;", "tree", 10);
    // A zero result tells the caller that nothing was listed; the marks are cleared all the same.
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.marks, "..........");
    for (const char* text :
         {"3 & 5;", "3 / 5;", "3 < 5;", "3 = 5;", "3 > 5;", "3 \\ 5;", "3 ] 5;"}) {
        p = parse(text, "tree", 10);
        EXPECT_EQ(p.marks, "...1......") << text;
        // text[2] is the operator itself: the blank before it is skipped, but the operator stays
        // unread for whoever called the parser.
        EXPECT_EQ(p.next, text[2]) << text;
    }
    // removals alone are a list all the same
    p = parse("-3;", "tree", 10);
    EXPECT_EQ(p.marks, "...-......");
    EXPECT_NE(p.result, 0);
    // a character list that only names a block lists nothing
    p = parse("@2;", "character", 20, charnames);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.marks, std::string(20, '.'));
}

// A leading colon looks for the letters anywhere in the name, so ":sap" finds Homo_sapiens, where
// a plain word must match from the start. A word that fits several names marks them all: "homo"
// lists taxa 0 and 1, and "-homo_e" then turns taxon 1 into a removal.
TEST(ScopeList, NamesMatchByPrefixIgnoringCase) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* marks;
    } cases[] = {
        {"homo;", "11.."},    {"HOMO_S;", "1..."},       {":sap;", "1..."}, {":GOR;", "...1"},
        {"pan gor;", "..11"}, {"homo -homo_e;", "1-.."}, {"0 :o;", "1111"},
    };
    for (const Case& c : cases) {
        parsed p = parse(c.text, "taxon", 4, taxname);
        EXPECT_EQ(p.marks, c.marks) << c.text;
        EXPECT_NE(p.result, 0) << c.text;
    }
    // every character whose name starts with c1: c1 and c10 to c19
    parsed p = parse("c1;", "character", 20, charnames);
    EXPECT_EQ(p.marks, ".1........1111111111");
}

// After "@" and a block, numbers count from the start of that block: block 2 starts at character
// 10, so "@2 0.3" marks 10 to 13. Open ranges stop at the block's end, so "@MOR 9." marks
// character 9 alone. "@0" goes back to counting over all characters, and a block can also be named
// by a prefix in either case.
TEST(ScopeList, Blocks) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* marks;
    } cases[] = {
        {"@2 0.3;", "..........1111......"},   {"@2 . @0 0;", "1.........1111111111"},
        {"@molec 1;", "...........1........"}, {"@MOR 9.;", ".........1.........."},
        {"@2 c1;", "..........1111111111"}, // names are searched within the block
        {"@1 c1;", ".1.................."},
    };
    for (const Case& c : cases) {
        parsed p = parse(c.text, "character", 20, charnames);
        EXPECT_EQ(p.marks, c.marks) << c.text;
        EXPECT_NE(p.result, 0) << c.text;
    }
}

// Braces hold group numbers, ranges or names, and the members of all the groups are joined. The
// kind chooses which groups are meant, so "{0}" for trees has nothing to do with "{0 2}" for taxa.
// A minus before the brace removes every member: "0.3 -{homo}" leaves taxa 2 and 3 listed.
TEST(ScopeList, Groups) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* kind;
        int count;
        const char* marks;
    } cases[] = {
        {"{0 2};", "taxon", 4, "11.."},
        {"{ fossils };", "taxon", 4, ".1.."},
        {"{AP};", "taxon", 4, "..11"},
        {"{1.2};", "taxon", 4, "1111"},
        {"{.};", "taxon", 4, "1111"},
        {"0.3 -{homo};", "taxon", 4, "--11"},
        {"{first};", "character", 8, "11111..."},
        {"{0};", "tree", 2, "11"},
        {"{partial};", "tree", 2, ".1"},
        {"{5};", "taxon", 4, "...."}, // an empty group still counts as listed
    };
    for (const Case& c : cases) {
        // Only the taxon rows have a count of 4 and get item names. The character and tree rows
        // pass null, which shows that group names are found without them.
        parsed p = parse(c.text, c.kind, c.count, c.count == 4 ? taxname : nullptr);
        EXPECT_EQ(p.marks, c.marks) << c.text;
        EXPECT_NE(p.result, 0) << c.text;
        EXPECT_EQ(p.next, ';') << c.text;
    }
}

// For taxa, "@" takes a tree and then a node, and marks the taxa at or below that node. In tree 0,
// node 5 holds taxa 0 and 1, node 6 holds 2 and 3, and node 4 holds all four; a number below 4, as
// in "@0 2", is the taxon itself.
TEST(ScopeList, TreeNodesForTaxa) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* marks;
    } cases[] = {
        {"@0 5;", "11.."}, {"@0 6;", "..11"},
        {"@0 4;", "1111"}, {"@1 4;", "111."}, // taxon 3 is not in tree 1
        {"@0 2;", "..1."}, {"-@0 5;", "--.."},
    };
    for (const Case& c : cases) {
        parsed p = parse(c.text, "taxon", 4, taxname);
        EXPECT_EQ(p.marks, c.marks) << c.text;
        EXPECT_NE(p.result, 0) << c.text;
    }
}

TEST(ScopeList, HostWordsAndComplexes) {
    test::small_data data;
    std::string hosts[] = {"alpha", "parentbox", "mastermind"};
    char* host_names[] = {hosts[0].data(), hosts[1].data(), hosts[2].data()};
    // "master" is always host 0 and "myself" is this number, so the two words mark hosts 0 and 1.
    myhostnum = 1;
    EXPECT_EQ(parse("master myself;", "host", 3, host_names).marks, "11.");
    EXPECT_EQ(parse("parent;", "host", 3, host_names).marks, ".1."); // an ordinary name
    // "parent" becomes a special word only while iamslave is set, and then means parenthostnum.
    // Before that it matched "parentbox" by prefix.
    iamslave = 1;
    parenthostnum = 2;
    EXPECT_EQ(parse("parent;", "host", 3, host_names).marks, "..1");
    iamslave = 0;
    parenthostnum = myhostnum = 0;
    // the words are exact for hosts, and ordinary names for other kinds
    EXPECT_EQ(parse("master;", "taxon", 3, host_names).marks, "..1");

    int32_t complexes[20];
    // Characters 0 to 3 form complex 0, 4 and 5 form complex 1, and -1 leaves the rest in none. So
    // "^1" marks two characters, "^." marks the first six, and "^2" is refused because inappnucs
    // is 2.
    for (int c = 0; c < 20; ++c) complexes[c] = c < 4 ? 0 : c < 6 ? 1 : -1;
    isinnuc = complexes;
    inappnucs = 2;
    EXPECT_EQ(parse("^1;", "character", 20).marks, "....11..............");
    EXPECT_EQ(parse("^.;", "character", 20).marks, "111111..............");
    EXPECT_NE(list_error("^x;", "character", 20, nullptr)
                  .find("Expected a complex number after \"^\" symbol"),
              std::string::npos);
    EXPECT_NE(
        list_error("^2;", "character", 20, nullptr).find("Error in scope: character complex 2 ?"),
        std::string::npos);
    inappnucs = 0;
    // isinnuc points at a local array, so it must be cleared before the test returns.
    isinnuc = nullptr;
    EXPECT_NE(list_error("^0;", "character", 20, nullptr).find("No character complexes defined"),
              std::string::npos);
}

// While the flag is set, a taxon list is taken from the script's array and the text is not
// touched: "0.3" would mark all four taxa, but the marks come out as the array has them and '0' is
// still waiting to be read.
TEST(ScopeList, ScriptListsReplaceTheText) {
    test::small_data data;
    unsigned char script[4] = {0, 1, 1, 0};
    taxlist_from_cscript = script;
    use_taxlist_from_cscript = 1;
    parsed p = parse("0.3;", "taxon", 4, taxname);
    use_taxlist_from_cscript = 0;
    taxlist_from_cscript = nullptr;
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.marks, ".11.");
    EXPECT_EQ(p.next, '0'); // nothing was read
    // a taxon list does not stand for characters
    use_taxlist_from_cscript = 1;
    // The flag is on but the pointer is null by now, so mark 0 can only have come from reading the
    // text.
    p = parse("0;", "character", 4);
    use_taxlist_from_cscript = 0;
    EXPECT_EQ(p.marks, "1...");
}

// An end that is not a number comes out as -1, which is why "3.x" is refused as tree -1. Group
// numbers stop at 31 for taxa and trees alike. Within a block the number is checked against the
// block's size: block 2 holds 10 characters, so "@2 12" fails although character 12 exists.
TEST(ScopeList, Refusals) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* kind;
        int count;
        bool named;
        const char* message;
    } cases[] = {
        {"10;", "tree", 10, false, "No tree 10 "},
        {"3.10;", "tree", 10, false, "No tree 10 "},
        {"3.x;", "tree", 10, false, "No tree -1 "},
        {".;", "tree", 0, false, "No tree 0 "},
        {"abc;", "tree", 10, false, "Expecting tree number "},
        {"@0;", "tree", 10, false, "@ can be used only in reference to taxa or characters "},
        {"*;", "taxon", 4, true, "Expected a taxon name "},
        {"homo_x;", "taxon", 4, true, "No taxon named homo_x "},
        {"{0;", "taxon", 4, true, "Unexpected semicolon within brackets "},
        {"{*};", "taxon", 4, true, "Found allien character within brackets "},
        {"{fossil_x};", "taxon", 4, true, "No taxon group named fossil_x "},
        {"{32};", "taxon", 4, true, "Error in scope: group 32 ? "},
        {"{33};", "tree", 2, false, "Error in scope: tree-group 33 ? "},
        {"@2 12;", "character", 20, true, "No character 12 in block 2 "},
        {"@2 c0;", "character", 20, true, "No character named c0 in block 2 "},
        {"@3 .;", "character", 20, true, "No character 0 in block 3 "},
        {"@4;", "character", 20, true, "Only valid blocks are 0 - 3 "},
        {"@;", "character", 20, true, "Must give a block number ( 0 - 3 after @ "},
        {"@dna 1;", "character", 20, true, "No block named dna "},
        {"@2 0;", "taxon", 4, true, "Tree number 2 ? "},
        {"@x;", "taxon", 4, true, "Must give tree number "},
        {"@0 7;", "taxon", 4, true, "No node 7 in tree 0 "},
        {"@0 x;", "taxon", 4, true, "Must give node number "},
    };
    for (const Case& c : cases) {
        // The count tells the two named kinds apart: 4 for taxa, 20 for characters.
        char* const* names = !c.named ? nullptr : c.count == 4 ? taxname : charnames;
        std::string text = list_error(c.text, c.kind, c.count, names);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.text << " gave: " << text;
    }
}

TEST(ScopeList, NearMissesAreOfferedOnlyAtTheTerminal) {
    test::small_data data;
    // The question is put only with typos admitted, input from the terminal and the program in the
    // foreground; the last part of the test clears is_terminal alone to show that this is enough
    // to stop it.
    admit_typos = 1;
    procnest->is_terminal = 1;
    inbground = 0;
    std::string got;
    {
        // homp looks like Homo (on its first four letters) for the two Homo names only
        test::keys_on_stdin keys("yn");
        test::stderr_capture screen;
        got = parse("homp;", "taxon", 4, taxname).marks;
        EXPECT_NE(screen.text().find("Did you mean:\n\r        taxon \"Homo_sapiens\"\n\r\n"
                                     "instead of:\n\r              \"homp\" ?\n\r(y/n/cancel)? "),
                  std::string::npos);
    }
    EXPECT_EQ(got, "1...");
    {
        // Declining both candidates leads to the same refusal as when nothing had been offered.
        test::keys_on_stdin keys("nn");
        std::string text = list_error("homp;", "taxon", 4, taxname);
        EXPECT_NE(text.find("No taxon named homp"), std::string::npos) << text;
    }
    {
        // 'c' gives up at the first question with a message of its own, which says taxon even
        // though a group was asked for.
        test::keys_on_stdin keys("c");
        std::string text = list_error("{fossilz};", "taxon", 4, taxname);
        EXPECT_NE(text.find("Can't match taxon name!"), std::string::npos) << text;
    }
    {
        test::keys_on_stdin keys("y");
        EXPECT_EQ(parse("@molek 1;", "character", 20, charnames).marks, "...........1........");
    }
    procnest->is_terminal = 0;
    {
        // not at the terminal: nobody is asked
        test::keys_on_stdin keys("y");
        std::string text = list_error("homp;", "taxon", 4, taxname);
        EXPECT_NE(text.find("No taxon named homp"), std::string::npos) << text;
        // The key is still unread, so no question took it.
        EXPECT_EQ(keys.rest(), "y");
    }
    admit_typos = 0;
    inbground = 1;
}

// The range comes back in scopis, lower end first even when the text has them reversed: "1.homo_s"
// gives 0 and 1, as Homo_sapiens is taxon 0. A missing end takes the bound passed in, so "7." ends
// at 31. Blanks may stand on both sides of the dot here, so "3 . 9" is one range, unlike "3. 7" in
// a list.
TEST(ScopeRange, EndsInOrder) {
    test::small_data data;
    struct Case {
        const char* text;
        const char* kind;
        int lo, hi, next;
    } cases[] = {
        {"5.2;", "group", 2, 5, ';'},   {".4;", "group", 0, 4, ';'},
        {"7.;", "group", 7, 31, ';'},   {"7 };", "group", 7, 7, '}'},
        {"3 . 9;", "group", 3, 9, ';'}, {"1.homo_s;", "taxon", 0, 1, ';'},
        {"gor;", "taxon", 3, 3, ';'},
    };
    for (const Case& c : cases) {
        test::set_input(c.text);
        read_scope_range(0, 31, c.kind);
        EXPECT_EQ(scopis[0], c.lo) << c.text;
        EXPECT_EQ(scopis[1], c.hi) << c.text;
        EXPECT_EQ(read_nonblank(), c.next) << c.text;
    }
    std::string text = test::error_of([] {
        test::set_input("3.x;");
        read_scope_range(0, 31, "group");
    });
    EXPECT_NE(text.find("Error in scope: group -1 ?"), std::string::npos) << text;
}

// Each check takes -1 as a number that was not given and has a separate message for one that is
// too large. The refused values 4 and 20 are the counts themselves, since numbering starts at 0.
TEST(NumberChecks, Messages) {
    test::small_data data;
    struct Case {
        void (*check)();
        const char* message;
    } cases[] = {
        {[] { check_tree_number(-1); }, "Must give tree number "},
        {[] { check_tree_number(7); }, "Tree number 7 ? "},
        {[] { check_node_number(-1, 0); }, "Must give node number "},
        {[] { check_node_number(6, 1); }, "No node 6 in tree 1 "},
        {[] { check_taxon_number(-1); }, "Must give taxon number "},
        {[] { check_taxon_number(4); }, "Taxon number 4 ? "},
        {[] { check_character_number(-1); }, "Must give character number "},
        {[] { check_character_number(20); }, "Character number 20 ? "},
        {[] { check_given_number(-1, "sector"); }, "Must give sector number "},
        {[] { check_number_below(9, 9, "Sector"); }, "Sector number 9 ? "},
    };
    for (const Case& c : cases) {
        std::string text = test::error_of(c.check);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.message << " / " << text;
    }
    // These are accepted values, several of them the largest possible: taxon 3 of 4, character 19
    // of 20, and 8 below 9. A refusal in any of them would end the call and make the text
    // non-empty.
    EXPECT_EQ(test::error_of([] {
                  check_tree_number(1);
                  check_node_number(5, 1);
                  check_taxon_number(3);
                  check_character_number(19);
                  check_given_number(0, "x");
                  check_number_below(8, 9, "x");
              }),
              "");
}

// Any mark other than 0 counts as listed, so the 0xFF at 2 appears beside 0 and 10.
TEST(NumberList, TextAndLength) {
    uint8_t marks[12] = {1, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    char text[64];
    number_list_text(marks, 12, text);
    EXPECT_STREQ(text, "0,2,10");
    // Each number takes its digits plus one for a comma, and one more is added for the closing
    // zero: 1 + 2 + 2 + 3 = 8. "0,2,10" needs just 7, because no comma follows the last number, so
    // the length is an upper bound for the buffer. An empty list still needs 1.
    EXPECT_EQ(number_list_length(marks, 12), 1 + 2 + 2 + 3);
    EXPECT_GE(number_list_length(marks, 12), static_cast<int>(std::strlen(text)) + 1);
    uint8_t none[3] = {0, 0, 0};
    number_list_text(none, 3, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(number_list_length(none, 3), 1);
}
