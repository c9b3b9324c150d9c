// Character-state trees. Plan: drawings and the costs they give (a branching tree, a line on
// one command line with "!" and "*", a crossing, the ceiling); the costs reach the listed
// characters only, which become Sankoff characters with the state-tree flag as the test
// finds it, and a note names the rest; every refusal, each leaving the characters untouched;
// a drawing of one state changes nothing; the switches and the listing.
#include "data/cstree.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Fixture for drawings handed straight to the cstree command handler. The three characters show
// different numbers of states (four, three and five), so one drawing can fit one character and be
// too small for another.
class Cstree : public ::testing::Test {
protected:
    void SetUp() override {
        // Character 0 shows states 0-3, character 1 states 0-2, character 2 states 0-4.
        test::read_matrix("3 5\nA 000\nB 111\nC 222\nD 303\nE 014\n;", 2);
    }
    // The "-;" command clears the global replace_cstrees, so it is set back to 1 here; otherwise
    // later tests would run with state-tree recognition off.
    void TearDown() override {
        if (datonlytag) wipe_data();
        replace_cstrees = 1;
    }
    // The text is what follows the command word, line breaks of the drawing included. Through
    // "completed" a caller learns whether the command ended without error.
    static std::string run(const char* text, bool* completed = nullptr) {
        return test::run_handler(cmd_cstree, text, completed);
    }
    // The whole output of a command that must fail.
    static std::string refusal(const char* text) {
        // Starting from true makes the check below fail unless the handler run really reports an
        // error.
        bool done = true;
        std::string out = run(text, &done);
        EXPECT_FALSE(done) << text;
        return out;
    }
    // Lists the costs above the diagonal row by row, n(n-1)/2 values: for n = 3 the pairs 01, 02,
    // 12. Each pair is also compared with its mirror, because a drawing has no direction and must
    // give symmetric costs.
    static std::vector<int> upper_costs(int c, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                EXPECT_EQ(cost_of(c, i, j), cost_of(c, j, i));
                v.push_back(cost_of(c, i, j));
            }
        return v;
    }
};

TEST_F(Cstree, BranchingTree) {
    // The empty line ends the drawing. A cost is the number of links on the path between two
    // states: 2 and 3 meet only through 1, so 2/3 costs 2.
    std::string text = run("0 =\n  0\n  |\n  1\n / \\\n2   3\n\n");
    EXPECT_EQ(text, "\nRead:     \n"
                    "       0\n"
                    "       |\n"
                    "       1\n"
                    "      / \\\n"
                    "     2   3\n"
                    "     \n"
                    "Costs: \n"
                    "  0/1 1     0/2 2     0/3 2    \n"
                    "  1/2 1     1/3 1    \n"
                    "  2/3 2    \n"
                    " \n");
    // Pairs 01 02 03 12 13 23.
    EXPECT_EQ(upper_costs(0, 4), (std::vector<int>{1, 2, 2, 1, 1, 2}));
    EXPECT_EQ(cost_of(0, 2, 2), 0);
    EXPECT_EQ(charcodes[0].sankoff, 1);
    EXPECT_EQ(charcodes[0].state_tree, 1);
    EXPECT_EQ(charcodes[0].stale, 1);
    EXPECT_EQ(ccodetag, 0);
    EXPECT_EQ(charcodes[1].sankoff, 0);  // not listed
}

TEST_F(Cstree, OneCommandLineWithBangsAndStars) {
    // "!" stands for a line break, "*" for a blank and "!!" for the end, so this spells the
    // drawing of BranchingTree on one line and must give the same six costs.
    run("0 = !**0!**|!**1!*/*\\!2***3!!");
    EXPECT_EQ(upper_costs(0, 4), (std::vector<int>{1, 2, 2, 1, 1, 2}));
    run("1 = ! 0-1-2 !!");
    EXPECT_EQ(upper_costs(1, 3), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(charcodes[1].state_tree, 1);
}

TEST_F(Cstree, CrossingIsNoTreeAndTheNoteSaysSo) {
    // The x joins all four states to one another at cost 1. Such costs hold unit triangles (0-1,
    // 1-2 and 0-2 all cost 1), which no tree can have, so the character stays a plain Sankoff
    // character.
    std::string text = run("0 =\n0 1\n x\n2 3\n;");
    EXPECT_EQ(upper_costs(0, 4), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(charcodes[0].sankoff, 1);
    EXPECT_EQ(charcodes[0].state_tree, 0);
    EXPECT_NE(text.find(" \nNote: some costs (char. 0) \ndo not correspond to a character state "
                        "tree; \nthose characters considered as sankoff. \n \n"),
              std::string::npos)
        << text;
    // With recognition off there is no note and no flag.
    run("-;");
    text = run("0 =\n0 1\n x\n2 3\n;");
    EXPECT_EQ(text.find("Note"), std::string::npos);
    EXPECT_EQ(charcodes[0].state_tree, 0);
}

TEST_F(Cstree, CeilingAndEveryCharacter) {
    // Characters 0 and 1 fit a path of five states; character 2 shows all five.
    cost_of(1, 0, 4) = 9;
    // Without a list before "<" the drawing goes to every character. The path 0-4 would cost 4,
    // but the ceiling of 1 lowers it, so all ten pairs of character 2 cost 1.
    std::string text = run("< 1\n0-1-2-3-4\n\n");
    EXPECT_NE(text.find("Costs (larger costs modified to be 1): \n"), std::string::npos) << text;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(charcodes[c].sankoff, 1);
    EXPECT_EQ(upper_costs(2, 5), (std::vector<int>(10, 1)));
    EXPECT_EQ(upper_costs(1, 3), (std::vector<int>(3, 1)));
    // The cost rows beyond a character's states are left alone.
    EXPECT_EQ(cost_of(1, 0, 4), 9);
}

TEST_F(Cstree, OnlyStateZeroChangesNothing) {
    std::string text = run("0 =\n0\n\n");
    EXPECT_EQ(text, "\nRead:     \n     0\n     \n");
    EXPECT_EQ(charcodes[0].sankoff, 0);
    // Applying costs sets ccodetag to 0, as in BranchingTree; a value still at 1 shows that this
    // drawing went no further than being read.
    EXPECT_EQ(ccodetag, 1);
}

TEST_F(Cstree, Refusals) {
    // The cases follow a command from its start to its end: the symbol after the list, the
    // ceiling, the symbols of the drawing, its connections, and last its fit to the character.
    // Character 2 needs states 0-4, so a path of 0-3 is refused although it is a sound tree.
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 ;", "Expected symbols '=' or '<' to finish list of characters"},
        {"0 < 0\n0-1\n\n", "Give maximum transformation cost (1 or more)"},
        {"0 <\n0-1\n\n", "Give maximum transformation cost (1 or more)"},
        {"0 =\n-0-1\n\n", "Character state tree must start with a state"},
        {"0 =\n0-1=2\n\n", "Illegal character ( = ) reading character state tree"},
        {"0 =\n0-1|2\n\n",
         "Can't read character state tree: | in first line doesn't connect to any state"},
        {"0 =\n0-1-0\n\n", "Can't read character state tree: state 0 repeated"},
        {"0 =\n0--1\n\n", "Wrong character state tree: '0' (line 1) connects to '-' ?"},
        {"0 =\n0-1\n|\n\n", "Wrong character state tree: '0' (line 1) connects to ' ' ?"},
        {"0 =\n0 1\n\n", "Can't apply costs!"},
        {"2 =\n0-1-3\n\n", "   all states between 0 and 3)..."},
        {"2 =\n0-1-2-3\n\n", "Character 2 has 5 states"},
    };
    for (const auto& k : cases) {
        // Reloads the matrix for each case, so the flags and costs checked below cannot come from
        // an earlier one.
        SetUp();
        std::string out = refusal(k.text);
        EXPECT_NE(out.find(k.message), std::string::npos) << k.text << "\n" << out;
        EXPECT_EQ(charcodes[0].sankoff, 0) << k.text;
        EXPECT_EQ(cost_of(0, 0, 1), 1) << k.text;
    }
    // With no links at all, each of the three pairs gets its own error line instead of the command
    // stopping at the first.
    std::string text = run("1 =\n0 1 2\n\n");
    EXPECT_NE(text.find("\nERROR: no cost defined between states 0-1\n\nERROR: no cost defined "
                        "between states 0-2\n\nERROR: no cost defined between states 1-2\n"),
              std::string::npos)
        << text;
    text = run("2 =\n0-1-3\n\n");
    EXPECT_NE(text.find("Can't read character state tree:\n   state 2 not included (must include "
                        "\n   all states between 0 and 3)...\n"),
              std::string::npos)
        << text;
}

TEST_F(Cstree, SizeLimitsOfTheDrawing) {
    // Trailing blanks count towards the width: 5 + 89 = 94 columns are refused, while 5 + 88 = 93
    // below pass. This message counts lines from 0.
    std::string wide = "1 =\n0-1-2" + std::string(89, ' ') + "\n\n";
    EXPECT_NE(refusal(wide.c_str()).find("Can't read character state tree: line 0 too wide \n"),
              std::string::npos);
    std::string fits = "1 =\n0-1-2" + std::string(88, ' ') + "\n\n";
    bool done = false;
    run(fits.c_str(), &done);
    EXPECT_TRUE(done);
    // Here the first state itself stands after 94 blanks, which is refused with a different
    // message from that of a line too wide at its end.
    std::string indented = "0 =\n" + std::string(94, ' ') + "0\n\n";
    EXPECT_EQ(refusal(indented.c_str()).substr(0, 21), "First line too wide \n");
    std::string tall = "0 =\n0-1";
    // Each added line holds one blank, since an empty line would end the drawing early. With the
    // first line this makes 64 lines.
    for (int i = 0; i < 63; ++i) tall += "\n ";
    EXPECT_EQ(refusal((tall + "\n\n").c_str()).substr(0, 49),
              "Can't read character state tree: too many lines \n");
}

TEST_F(Cstree, SwitchesAndListing) {
    run("0 =\n0-1-2-3\n\n");
    EXPECT_EQ(charcodes[0].state_tree, 1);
    // Lock and flag are set by hand, because only a change from nonzero to 0 can show that the
    // switch released them.
    ram_lock(&schtag);
    ccodetag = 1;
    run("-;");
    EXPECT_EQ(replace_cstrees, 0);
    EXPECT_EQ(charcodes[0].state_tree, 0);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(ccodetag, 0);
    // Character 1 received no drawing, yet it is marked stale too: the switch does not limit
    // itself to characters that had a state tree.
    EXPECT_EQ(charcodes[1].stale, 1);
    ccodetag = 1;
    run("-;");  // no change: nothing happens
    EXPECT_EQ(ccodetag, 1);
    run("+;");
    // The flag comes back without a new drawing, since the costs of the path 0-1-2-3 were kept
    // while recognition was off and are tested again.
    EXPECT_EQ(charcodes[0].state_tree, 1);
    std::string text = run(";");
    EXPECT_NE(text.find("Character(s) with character state tree(s)"), std::string::npos) << text;
    EXPECT_NE(text.find("      0     X             "), std::string::npos) << text;
}

}  // namespace
