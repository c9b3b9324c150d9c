// Name matching and name output: string similarity with and without the edit-cost table, the
// "Did you mean" dialogue answered through a pipe (and never asked in the background), the
// reader of one taxon or tree node, the prefix helpers, and names shortened for output.
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/input.h"
#include "interp/names.h"
#include "small_data.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

// The typo table as the help command makes it, given back at the end.
class edit_table {
public:
    // Notes the low mark, the table pointer and its size before alloc_edit_costs changes them; the
    // allocation has to stay in the body, after these three are taken.
    edit_table() : mark_(ram_low_mark()), saved_(cellcost), saved_size_(cellcost_size) {
        alloc_edit_costs(26, 26);
    }
    // Frees back to the mark, so whatever was taken from the low end after this object was made
    // goes too. Make it before such allocations, not among them.
    ~edit_table() {
        ram_release_low(mark_);
        cellcost = saved_;
        cellcost_size = saved_size_;
    }

private:
    char* mark_;
    edit_cost_cell** saved_;
    int32_t saved_size_;
};

// Puts the interactive state of the terminal in place for a dialogue.
struct at_terminal {
    // test::init leaves inbground at 1, so the flag has to be cleared after the call and not
    // before it.
    at_terminal() {
        test::init();
        inbground = 0;
    }
    ~at_terminal() { inbground = 1; }
};

// One character for each terminal, so with four taxa "11.." means that 0 and 1 are marked. Marks
// on inner nodes, from nt upward, do not appear.
std::string ladd_marks() {
    std::string s;
    for (int t = 0; t < nt; ++t) s += ladd[t] ? '1' : '.';
    return s;
}

} // namespace

// The value is one minus the edits divided by a length. "kitten" and "sitting" differ by three
// edits: divided by the longer length, 7, this gives 4/7, and divided by the shorter, 6, it gives
// 0.5. Both passes must agree, with the table in place and with cellcost null.
TEST(StringSimilarity, ValuesWithAndWithoutTheTable) {
    test::init();
    struct Case {
        double limit;
        const char *a, *b;
        double expected;
    } cases[] = {
        {0.75, "mult", "MULT", 1.0},
        {0.75, "mult", "mulr", 0.75},
        {0.75, "ab", "xy", 0.0},
        {0.0, "ab", "xy", 0.0},
        {0.0, "a", "b", 0.0},
        {0.0, "a", "A", 1.0},
        {-1.0, "kitten", "sitting", 1.0 - 3.0 / 7.0}, // a negative limit divides by the longer
        {0.0, "kitten", "sitting", 0.5},              // otherwise by the shorter
        {-1.0, "ab", "b", 0.5},
        {0.0, "taxo", "taxa", 0.75},
        {0.0, "", "", 1.0},
        {0.0, "abc", "", 0.0},
    };
    for (bool table : {true, false}) {
        edit_table* t = table ? new edit_table : nullptr;
        // Taken after the table is made, so in the first pass it is the new table itself and in
        // the second whatever was there before. It must be put back before the delete, whose
        // destructor then returns to the older state.
        edit_cost_cell** saved = cellcost;
        if (!table) cellcost = nullptr;
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(string_similarity(c.limit, c.a, c.b), c.expected)
                << c.a << " / " << c.b << (table ? " with" : " without") << " the table";
        // the ends may cut the texts
        const char* a = "multiple";
        // Only four characters of each are compared, "mult" with "mulr": one edit in four gives
        // 0.75. Without the ends the longer tails would count as well.
        const char* b = "mulrxx";
        EXPECT_DOUBLE_EQ(string_similarity(0.75, a, b, a + 4, b + 4), 0.75);
        cellcost = saved;
        delete t;
        // The costs are globals that other code shares, so a comparison that left a different sum
        // behind fails here.
        EXPECT_EQ(suscost + gapcost + gapextcost, 3);
    }
}

// Shows how far a comparison went by marking each cell beforehand and looking at which marks have
// been overwritten.
TEST(StringSimilarity, GivesUpOnceTheLimitIsOutOfReach) {
    test::init();
    edit_table table;
    // -7 serves as the mark of an untouched cell. The checks rely on a computed cell never holding
    // it in cost[3].
    auto fill = [] {
        for (int i = 0; i < cellcost_size; ++i)
            for (int j = 0; j < cellcost_size; ++j) cellcost[i][j].cost[3] = -7;
    };
    fill();
    // One mismatch in a text of length one leaves a similarity of 0, which is below 0.75 whatever
    // else is done.
    EXPECT_EQ(string_similarity(0.75, "a", "b"), 0.0);
    EXPECT_EQ(cellcost[0][0].cost[3], -7); // decided before the table is used
    // behind the sentinel, column 1 holds the first character of the second text
    EXPECT_EQ(string_similarity(0.75, "ab", "xy"), 0.0);
    // After the first column at least one edit is certain, so the best still possible is 1 - 1/2 =
    // 0.5, below 0.75. Column 1 is therefore written and column 2 is not.
    EXPECT_NE(cellcost[0][1].cost[3], -7);
    EXPECT_EQ(cellcost[0][2].cost[3], -7);
    // The last call has overwritten some marks, so they are laid again before the next one is
    // judged.
    fill();
    EXPECT_EQ(string_similarity(0.0, "ab", "xy"), 0.0);
    EXPECT_NE(cellcost[2][2].cost[3], -7); // no limit: the whole table is filled
}

// With neither table nor room, the comparison goes position by position and cannot shift one text
// against the other. "mult" and "mulr" still give 0.75, but "ab" and "b" drop from 0.5 to 0,
// because "a" meets "b" and the second "b" meets nothing.
TEST(StringSimilarity, AnswersWhenTheArenaIsFull) {
    test::init();
    char* mark = ram_low_mark();
    edit_cost_cell** saved = cellcost;
    cellcost = nullptr;
    // Takes everything except 8 bytes from the low end. The later check for exactly 8 also shows
    // that the comparisons kept nothing.
    ram_alloc_low(ram_free_bytes() - 8);
    // no room for the sentinel copies: the texts are compared as they are
    EXPECT_DOUBLE_EQ(string_similarity(0.75, "mult", "mulr"), 0.75);
    EXPECT_DOUBLE_EQ(string_similarity(-1.0, "ab", "b"), 0.0);
    EXPECT_EQ(ram_free_bytes(), 8u);
    // The room has to come back before the last comparison, which can then align the two "b" and
    // pay for one gap: 1 - 1/2 = 0.5.
    ram_release_low(mark);
    cellcost = saved;
    EXPECT_DOUBLE_EQ(string_similarity(-1.0, "ab", "b"), 0.5);
    EXPECT_EQ(ram_low_mark(), mark); // the copies were given back
}

TEST(EditCosts, FreeGivesTheLowEndBack) {
    test::init();
    char* mark = ram_low_mark();
    edit_cost_cell** saved = cellcost;
    alloc_edit_costs(3, 5);
    EXPECT_EQ(cellcost_size, 6);
    // The table is square, with a side one above the larger length: 5 + 1 = 6. That makes 6 row
    // pointers of 8 bytes and 36 cells of 16, which is 48 + 576 = 624 bytes.
    EXPECT_EQ(ram_used_low() - static_cast<uint64_t>(mark - memseg), 6u * 8 + 6u * 6 * 16);
    free_edit_costs();
    EXPECT_EQ(ram_low_mark(), mark);
    cellcost = saved;
}

// "taxa" is close enough to ask about because only the first four letters of "taxonomy" count:
// "taxo" differs in one of four, giving 0.75. A key that is no answer, such as "q" or "7", is read
// and passed over until a valid one comes.
TEST(DidYouMean, AnswersFromTheKeyboard) {
    at_terminal terminal;
    edit_table table;
    struct Case {
        const char* keys;
        int answer;
    } cases[] = {{"y", 1}, {"Y", 1}, {"n", 0}, {"N", 0}, {"q7y", 1}};
    for (const Case& c : cases) {
        test::keys_on_stdin keys(c.keys);
        test::stderr_capture screen;
        EXPECT_EQ(ask_did_you_mean("taxa", "taxonomy", "taxon"), c.answer) << c.keys;
        EXPECT_EQ(keys.rest(), "") << c.keys;
        // the known name in full, the typed one as compared
        EXPECT_NE(screen.text().find("\n\n\rDid you mean:\n\r        taxon \"taxonomy\"\n\r\n"
                                     "instead of:\n\r              \"taxa\" ?\n\r(y/n/cancel)? "),
                  std::string::npos)
            << screen.text();
        // srcspace keeps the known name cut to the typed length, which is what the comparison saw.
        EXPECT_STREQ(srcspace, "taxo");
    }
    for (const char* keys_text : {"c", "\x1b", ""}) { // cancel, escape, no answer at all
        test::keys_on_stdin keys(keys_text);
        test::stderr_capture screen;
        // These answers do not return 0 like "n" does; they raise an error that abandons the
        // command. Its text is built from the kind of name passed as the third argument.
        std::string text =
            test::error_of([] { ask_did_you_mean("taxa", "taxonomy", "character"); });
        EXPECT_NE(text.find("Can't match character name!"), std::string::npos) << text;
    }
}

// Here 1 means taken as equal without a question and 0 means too far apart to ask. The "n" left in
// the pipe proves it: a question would have used it up and turned the answer into 0.
TEST(DidYouMean, AsksOnlyAboutNearMisses) {
    at_terminal terminal;
    edit_table table;
    struct Case {
        const char *typed, *known;
        int answer;
    } cases[] = {
        {"MULT", "mult", 1},
        {"mult", "multiple", 1}, // compared on the typed length only
        {"xyz", "abc", 0},
        {"abcdefghijklmnopqrstuvwxyABCDE", "abcdefghijklmnopqrstuvwxyZZZZ", 1}, // 25 letters
    };
    for (const Case& c : cases) {
        test::keys_on_stdin keys("n");
        test::stderr_capture screen;
        EXPECT_EQ(ask_did_you_mean(c.typed, c.known, "option"), c.answer) << c.typed;
        EXPECT_EQ(keys.rest(), "n") << c.typed;
        EXPECT_EQ(screen.text().find("Did you mean"), std::string::npos) << c.typed;
    }
    // Left by the last case, whose typed text has 30 characters. The comparison stops after 25, so
    // the differing ends "ABCDE" and "ZZZZ" are not seen.
    EXPECT_EQ(std::strlen(apspace), 25u);
}

// The waiting "y" would accept a near miss if anything were asked. typo_match gives 0 even for two
// equal words here, so in the background it cannot stand in for an exact comparison.
TEST(DidYouMean, NeverAskedInTheBackground) {
    test::init();
    edit_table table;
    ASSERT_EQ(inbground, 1);
    test::keys_on_stdin keys("y");
    test::stderr_capture screen;
    EXPECT_EQ(typo_match("taxa", "taxonomy", "taxon"), 0);
    EXPECT_EQ(typo_match("mult", "mult", "command"), 0);
    // Switched on so that the background alone is what keeps the question away. Mind the sense of
    // match_option: nonzero means no match, the reverse of typo_match.
    admit_inner_typos = 1;
    EXPECT_NE(match_option("mulr", "mult"), 0);
    admit_inner_typos = 0;
    EXPECT_EQ(keys.rest(), "y");
    EXPECT_EQ(screen.text(), "");
}

// The same words that fail in the background are accepted here by the "y", and match_option
// reports the match as 0.
TEST(DidYouMean, OptionWordsAtTheTerminal) {
    at_terminal terminal;
    edit_table table;
    test::keys_on_stdin keys("y");
    test::stderr_capture screen;
    admit_inner_typos = 1;
    EXPECT_EQ(match_option("mulr", "mult"), 0);
    admit_inner_typos = 0;
    EXPECT_NE(screen.text().find("option \"mult\""), std::string::npos);
}

TEST(ReadTaxonOrNode, NumbersNamesGroupsAndNodes) {
    test::small_data data;
    // A single taxon leaves multi at 0, even when it is marked, as for "@0 2;". Several taxa give
    // their count: "@0 6;" takes the node above taxa 2 and 3, so multi is 2, the marks are "..11"
    // and the result is 3, one of them.
    struct Case {
        const char* text;
        int result, multi;
        const char* marked; // ladd after the call; null when the call marks nothing
        int placed;         // taxa the tree reader counts
        int next;
    } cases[] = {
        {"2;", 2, 0, nullptr, 1, ';'},
        {"homo;", 0, 0, nullptr, 1, ';'},
        {"HOMO_E)", 1, 0, nullptr, 1, ')'},
        {"gor,", 3, 0, nullptr, 1, ';'}, // a comma at the bottom level reads as ";"
        {"homo...;", 0, 2, "11..", 1, ';'},
        {":sap;", 0, 0, "1...", 1, ';'},
        {":O;", 0, 4, "1111", 1, ';'},
        {"{1};", 0, 2, "..11", 2, ';'},
        {"{homo fossils};", 0, 2, "11..", 2, ';'},
        {"@0 6;", 3, 2, "..11", 2, ';'},
        {"@0 4;", 3, 4, "1111", 4, ';'},
        {"@0 2;", 2, 0, "..1.", 1, ';'},
        {"@1 3;", -1, 0, "....", 0, ';'}, // taxon 3 is not in tree 1
        {"*;", -1, 0, nullptr, 1, '*'},
    };
    for (const Case& c : cases) {
        test::set_input(c.text);
        // Calls that mark nothing are expected to show "....", so marks left by the case before
        // have to be wiped first.
        std::fill(ladd, ladd + nodz, 0);
        // 99 is not an expected count, so a call that failed to set read_multitaxa would be
        // caught.
        read_multitaxa = 99;
        tread_placed_taxa = 0;
        gtch(); // the caller has read the first character
        EXPECT_EQ(read_taxon_or_node(), c.result) << c.text;
        EXPECT_EQ(read_multitaxa, c.multi) << c.text;
        EXPECT_EQ(ladd_marks(), c.marked ? c.marked : "....") << c.text;
        EXPECT_EQ(tread_placed_taxa, c.placed) << c.text;
        EXPECT_EQ(gtch(), c.next) << c.text;
    }
    EXPECT_STREQ(cmdname, ""); // after the empty name
    // a name stops at Namesize - 1 characters; the rest stays unread
    Namesize = 6;
    test::set_input("homo_sapiens;");
    gtch();
    EXPECT_EQ(read_taxon_or_node(), 0);
    EXPECT_STREQ(cmdname, "homo_");
    EXPECT_EQ(gtch(), 's');
    Namesize = 32;
}

// A digit sends the reader along the path for numbers, other text along the one for names, both
// for taxa and inside brackets: "{40}" fails by its range and "{nope}" by its name. Each case
// expects only a part of the message.
TEST(ReadTaxonOrNode, Refusals) {
    test::small_data data;
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"7;", "Error: no taxon 7 "},
        {"xyz;", "Unidentified taxon name: xyz "},
        {"xyz...;", "Unidentified taxon name: xyz... "},
        {":zz;", "No name contains zz "},
        {"{0;", "Unexpected semicolon within brackets "},
        {"{*}", "Found allien character within brackets "},
        {"{nope};", "No taxon group named nope "},
        {"{40};", "Error in scope: group 40 ? "},
        {"@5 0;", "Tree number 5 ? "},
        {"@0 9;", "No node 9 in tree 0 "},
    };
    for (const Case& c : cases) {
        std::string text = test::error_of([&] {
            test::set_input(c.text);
            gtch();
            read_taxon_or_node();
        });
        EXPECT_NE(text.find(c.message), std::string::npos) << c.text << " gave: " << text;
    }
}

// "homp" differs from "homo" in one letter of four, so taxa 0 and 1 are each offered in turn. Both
// admit_typos and the terminal flag of the current input are set for this.
TEST(ReadTaxonOrNode, NearMissesAtTheTerminal) {
    test::small_data data;
    at_terminal terminal;
    edit_table table;
    admit_typos = 1;
    procnest->is_terminal = 1;
    {
        // The "n" turns down taxon 0 and the "y" takes taxon 1, which ends the search.
        test::keys_on_stdin keys("ny");
        test::stderr_capture screen;
        test::set_input("homp;");
        gtch();
        EXPECT_EQ(read_taxon_or_node(), 1); // the first accepted
    }
    {
        // Two keys are enough for the whole list. A third question would find no answer and raise
        // an error.
        test::keys_on_stdin keys("yy");
        test::stderr_capture screen;
        test::set_input("homp...;");
        gtch();
        EXPECT_EQ(read_taxon_or_node(), 0); // an abbreviation takes every accepted name
        EXPECT_EQ(read_multitaxa, 2);
        EXPECT_EQ(ladd_marks(), "11..");
    }
    procnest->is_terminal = 0;
    admit_typos = 0;
}

// The prefix tests return 0 when the prefix fits, otherwise the first character of the prefix that
// does not, in the case it was written: "abD" against "abc" gives 'D'. An empty prefix fits.
TEST(PrefixHelpers, CaseInsensitiveTests) {
    test::init();
    EXPECT_EQ(nocase_prefix_mismatch("", "abc"), 0);
    EXPECT_EQ(nocase_prefix_mismatch("AB", "abc"), 0);
    EXPECT_EQ(nocase_prefix_mismatch("abD", "abc"), 'D');
    EXPECT_EQ(nocase_prefix_mismatch("abcd", "abc"), 'd');
    // The arguments are the other way round here: the full word comes first and the prefix second.
    EXPECT_EQ(nocase_prefix_test_b("abc", "AB"), 0);
    EXPECT_EQ(nocase_prefix_test_b("abc", "ABC"), 0);
    EXPECT_EQ(nocase_prefix_test_b("ab", "abC"), 'C');
    EXPECT_EQ(nocase_prefix_test_b("abc", "x"), 'x');
    // This one answers 1 for found and 0 for not found, and an empty text counts as not found.
    EXPECT_EQ(contains_nocase("Homo_sapiens", "SAP"), 1);
    EXPECT_EQ(contains_nocase("Homo_sapiens", "homo_sapiens"), 1);
    EXPECT_EQ(contains_nocase("Homo", ""), 0);
    EXPECT_EQ(contains_nocase("ab", "abc"), 0);
    std::strcpy(cmdname, "");
    EXPECT_EQ(cmdname_prefix_mismatch("tread"), 0);
    std::strcpy(cmdname, "TRE");
    EXPECT_EQ(cmdname_prefix_mismatch("tread"), 0);
    std::strcpy(cmdname, "trx");
    EXPECT_EQ(cmdname_prefix_mismatch("tread"), 'x');
}

// A setting of -1 cuts at "@" or at four underscores, whichever comes first; a positive one limits
// the length, and 0 prints the name whole. The last name has 32 characters, so 32 leaves it alone
// and 31 takes off the final underscore.
TEST(NameOutput, ShortenedNames) {
    test::init();
    struct Case {
        int setting;
        const char *name, *shown;
    } cases[] = {
        {-1, "Homo_sapiens____Africa", "Homo_sapiens"},
        {-1, "Canis@Carnivora", "Canis"},
        {-1, "Homo___sapiens", "Homo___sapiens"}, // three underscores do not cut
        {-1, "A@b____c", "A"},
        {-1, "a____b@c", "a"},
        {4, "Homo_sapiens", "Homo"},
        {4, "Pan", "Pan"},
        {0, "Homo_sapiens____Africa", "Homo_sapiens____Africa"},
        {32, "Homo_sapiens____Africa_and_Asia_", "Homo_sapiens____Africa_and_Asia_"},
        {31, "Homo_sapiens____Africa_and_Asia_", "Homo_sapiens____Africa_and_Asia"},
    };
    for (const Case& c : cases) {
        max_namesize_on_output = c.setting;
        EXPECT_STREQ(short_name_copy(c.name), c.shown) << c.setting << " " << c.name;
        test::capture out;
        print_name_truncated(c.name);
        EXPECT_EQ(out.text(), c.shown) << c.setting << " " << c.name;
    }
    max_namesize_on_output = 0;
}

TEST(NameOutput, TaxaCladesAndGroups) {
    test::small_data data;
    // Captures one call at a time, so each expectation sees only the text of its own call.
    auto printed = [](auto fn) {
        test::capture out;
        fn();
        return out.text();
    };
    EXPECT_EQ(printed([] { print_taxon_name(0); }), "0 ");
    usetaxnames = 1;
    max_namesize_on_output = 4;
    EXPECT_EQ(printed([] { print_taxon_name(0); }), "Homo ");
    EXPECT_EQ(printed([] { print_taxon_name(5); }), "5 "); // a node, not a taxon
    // Both taxa of the clade shorten to the same four letters; a shortened name need not be
    // unique.
    EXPECT_EQ(printed([] { print_clade_taxa(mem_tree[0], 5); }), "(Homo Homo )");
    max_namesize_on_output = 0;
    usetaxnames = 0;
    // The taxa of a clade come as a flat list from the highest number down, while
    // print_group_members further on keeps the nesting.
    EXPECT_EQ(printed([] { print_clade_taxa(mem_tree[0], 4); }), "(3 2 1 0 )");
    EXPECT_EQ(printed([] { print_clade_taxa(mem_tree[0], 6); }), "(3 2 )");
    EXPECT_EQ(printed([] { print_clade_taxa(mem_tree[1], 4); }), "(2 1 0 )");
    EXPECT_EQ(printed([] { print_clade_taxa(mem_tree[1], 0); }), "(3 )"); // the absent taxa
    // print_group_members takes no tree argument and follows this global, which is therefore
    // cleared at the end so that it does not outlast the trees of data.
    plotted_tree = mem_tree[0];
    EXPECT_EQ(printed([] { print_group_members(4); }), "((0 1 )(2 3 ))");
    plotted_tree = mem_tree[1];
    EXPECT_EQ(printed([] { print_group_members(4); }), "(2 (0 1 ))");
    plotted_tree = nullptr;
}

// The returned value is the full length; the place of the cut and its kind come back through two
// globals. In "a..b...c____" the three dots at 4 come before the underscores, so the cut is 4 with
// dots 1. With no mark, as in "ab__c", the cut equals the length.
TEST(NameOutput, FindNameCut) {
    struct Case {
        const char* name;
        int cut, dots;
    } cases[] = {
        {"Homo...", 4, 1}, {"Homo____x", 4, 0}, {"a..b...c____", 4, 1},
        {"x_____", 1, 0},  {"ab__c", 5, 0},     {"ab____c...", 2, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // A stale 7 shows that the flag is also written when there are no dots.
        istripledot = 7;
        EXPECT_EQ(find_name_cut(c.name), static_cast<int>(std::strlen(c.name))) << c.name;
        EXPECT_EQ(last_cut_value_is, c.cut) << c.name;
        EXPECT_EQ(istripledot, c.dots) << c.name;
    }
}

// taxname goes back to data_taxname only while datonlytag is set. The second call also returns
// taxname to the array it had at the start, before data is torn down.
TEST(NameOutput, RestoreNameArrays) {
    test::small_data data;
    char** own = taxname;
    char* other[4] = {};
    char** own_labels = nodmsg;
    data_taxname = own;
    taxname = other;
    restore_name_arrays();
    EXPECT_EQ(taxname, other); // no data set loaded: nothing to go back to
    datonlytag = 1;
    restore_name_arrays();
    EXPECT_EQ(taxname, own);
    EXPECT_EQ(nodmsg, own_labels); // no labels of its own were kept
    datonlytag = 0;
    data_taxname = nullptr;
}
