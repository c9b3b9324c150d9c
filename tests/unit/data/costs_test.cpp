// Transformation costs. Plan: each kind of pair statement sets exactly the costs it names; a
// statement to a state itself changes nothing but refreshes the flags; the uniform part
// leaves the diagonal at 0; every refusal of a statement, with the statements before it kept
// and the failing one assigning nothing; both written forms and the writer chooser (all
// characters, active ones renumbered in a given order); the state-tree test and the least
// cost (found even above 32700); the triangle repair and its one warning; the completion of
// polymorphic cells; the switches of the command.
#include "data/costs.h"
#include "data/ccode.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/saved_settings.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

class Costs : public ::testing::Test {
protected:
    void SetUp() override {
        // Characters 0 and 1 span states 0-3 (1 through the polymorphic cell of taxon 4), 2 and 3
        // states 0-2, character 4 states 0-1.
        test::read_matrix("5 5\nA 00000\nB 11111\nC 22220\nD 30201\nE 0[03]100\n;", 2);
        for (int c = 0; c < nc; ++c) charcodes[c].sankoff = 1;
        ccodetag = 1;
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        allow_sankoff = 1;
        allow_ustranscosts = track_asym_indcosts = kuvcostmode = 0;
        complete_san_polycells = 1;
        replace_cstrees = 1;
        user_maxstate = 0;
    }
    // Runs one "costs" command (the text after the command word): its output, and whether it
    // ended without error.
    static std::string run(const char* text, bool* completed = nullptr) {
        return test::run_handler(cmd_costs, text, completed);
    }
    static std::string refusal(const char* text) {
        bool done = true;
        std::string out = run(text, &done);
        EXPECT_FALSE(done) << text;
        return out.substr(0, out.find('\n'));
    }
    static std::vector<int32_t> row_costs(int c) {
        std::vector<int32_t> v;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) v.push_back(cost_of(c, i, j));
        return v;
    }
};

TEST_F(Costs, PairStatementsSetExactlyTheirCosts) {
    struct {
        const char* text;
        std::vector<std::vector<int>> set;  // (from, to, cost) expected; the rest stays 1/0
    } cases[] = {
        {"0 = 0>1 3;", {{0, 1, 3}}},
        {"0 = 0/1 3;", {{0, 1, 3}, {1, 0, 3}}},
        {"0 = [01]>2 5;", {{0, 2, 5}, {1, 2, 5}}},
        {"0 = [0 1>2 5;", {{0, 2, 5}, {1, 2, 5}}},  // a from-set may run into its separator
        {"0 = 2 >3 1 3>2 4;", {{3, 2, 4}}},         // one blank after a state number is fine
        {"0 = 0>1 i;", {{0, 1, 1000}}},
        {"0 = 0>? 7;", {{0, 1, 7}, {0, 2, 7}, {0, 3, 7}}},
        {"0 = 10>11 6;", {}},  // states beyond the character's four are stored but not seen
        {"0 = 3>0 2 0/3 8;", {{3, 0, 8}, {0, 3, 8}}},
    };
    for (const auto& k : cases) {
        SetUp();
        bool done = false;
        run(k.text, &done);
        EXPECT_TRUE(done) << k.text;
        std::vector<int32_t> want(16);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) want[i * 4 + j] = i == j ? 0 : 1;
        for (const auto& s : k.set) want[s[0] * 4 + s[1]] = s[2];
        EXPECT_EQ(row_costs(0), want) << k.text;
        for (int c = 1; c < nc; ++c) EXPECT_EQ(cost_of(c, 0, 1), 1) << k.text;
    }
    SetUp();
    run("0 = 10>11 6;");
    EXPECT_EQ(cost_of(0, 10, 11), 6);
}

TEST_F(Costs, BraceStandsForGreaterOnlyOnTheCommandLine) {
    parsing_args = 1;
    run("0 = 0}1 4 [12}3 6;");
    parsing_args = 0;
    EXPECT_EQ(cost_of(0, 0, 1), 4);
    EXPECT_EQ(cost_of(0, 1, 0), 1);
    EXPECT_EQ(cost_of(0, 1, 3), 6);
    EXPECT_EQ(cost_of(0, 2, 3), 6);
    EXPECT_EQ(refusal("0 = 0}1 4;"), "Error: found symbol } when reading transformation costs ");
}

TEST_F(Costs, ChangesMarkStaleAndReleaseTheLocks) {
    ram_lock(&schtag);
    ram_lock(&opttag);
    run("0 2 = 0>1 3;");
    EXPECT_EQ(charcodes[0].stale, 1);
    EXPECT_EQ(charcodes[1].stale, 0);
    EXPECT_EQ(charcodes[2].stale, 1);
    EXPECT_EQ(ccodetag, 0);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(opttag, 0);
}

TEST_F(Costs, StatementToItselfChangesNothingButRefreshesFlags) {
    charcodes[1].asymmetric = 1;
    charcodes[1].least_cost = 9;
    run("1 = 0>0 4;");
    EXPECT_EQ(cost_of(1, 0, 0), 0);
    EXPECT_EQ(charcodes[1].stale, 0);
    EXPECT_EQ(charcodes[1].asymmetric, 0);
    EXPECT_EQ(charcodes[1].least_cost, 1u);
}

TEST_F(Costs, UniformPartKeepsTheDiagonalAtZero) {
    run("0 4 = *2;");
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(cost_of(0, i, j), i == j ? 0 : 2) << i << j;
    EXPECT_EQ(cost_of(4, 0, 1), 2);
    EXPECT_EQ(cost_of(4, 1, 1), 0);
    EXPECT_EQ(cost_of(4, 0, 2), 1);  // beyond the state span of character 4
    EXPECT_EQ(charcodes[4].stale, 1);
    // The pair statements after the uniform part still apply.
    run("1 = *3 0>1 5;");
    EXPECT_EQ(cost_of(1, 0, 1), 5);
    EXPECT_EQ(cost_of(1, 1, 0), 3);
    EXPECT_EQ(cost_of(1, 2, 2), 0);
}

TEST_F(Costs, RefusalsOfStatements) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 = 2  >3 1;", "Error: found symbol   when reading transformation costs "},
        {"0 = A >3 1;", "Error: found symbol   when reading transformation costs "},
        {"0 = 0=1 1;", "Error: found symbol = when reading transformation costs "},
        {"0 = 0>[1>2] 1;", "Error: found symbol > when reading transformation costs "},
        {"0 = (0>1 1;", "Error: found symbol ( when reading transformation costs "},
        {"0 = 0>1 ;", "Syntax error in definition of transformation costs "},
        {"0 = 0>1 x;", "Syntax error in definition of transformation costs "},
        {"0 = *0;", "Syntax error in definition of transformation costs "},
        {"0 = *10001;", "Syntax error in definition of transformation costs "},
        {"0 = *x;", "Error: found symbol x when reading transformation costs "},
        {"0 = 16>0 1;", "Only states 0-15 allowed "},
        {"0 = 0>16 1;", "Only states 0-15 allowed "},
        {"0 > 1;", "Scope must be followed by costs "},
    };
    for (const auto& k : cases) {
        SetUp();
        EXPECT_EQ(refusal(k.text), k.message) << k.text;
        EXPECT_EQ(cost_of(0, 0, 1), 1) << k.text;
        EXPECT_EQ(cost_of(0, 1, 0), 1) << k.text;
    }
}

TEST_F(Costs, ErrorKeepsEarlierStatementsAndAssignsNothingOfItsOwn) {
    EXPECT_EQ(refusal("0 1 = 0>1 2 1/2 3 0>3 4 0>X 5;"),
              "Error: found symbol X when reading transformation costs ");
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(cost_of(c, 0, 1), 2);
        EXPECT_EQ(cost_of(c, 1, 2), 3);
        EXPECT_EQ(cost_of(c, 2, 1), 3);
        EXPECT_EQ(cost_of(c, 0, 3), 4);
        EXPECT_EQ(charcodes[c].stale, 1);
    }
    EXPECT_EQ(cost_of(0, 0, 2), 1);
    EXPECT_EQ(charcodes[2].stale, 0);
    // A failing cost (read last) leaves its states alone too.
    SetUp();
    refusal("0 = 0>1 2 0>2 q;");
    EXPECT_EQ(cost_of(0, 0, 1), 2);
    EXPECT_EQ(cost_of(0, 0, 2), 1);
}

TEST_F(Costs, WrittenFormsOfATwoStateCharacter) {
    test::capture out;
    write_cost_statement(4, 3);
    write_cost_statement_kuv(4, 3);
    charcodes[3].sankoff = 0;
    write_cost_statement(3, 3);
    EXPECT_EQ(out.text(), "cost 3 = 0>1 1 1>0 1; \ncost [3 0>1 1 1>0 1; \n");
}

TEST_F(Costs, NativeFormFollowsTheUserMaximumState) {
    user_maxstate = 1;
    charcodes[4].cont_max = 3.7;
    test::capture out;
    write_cost_statement(4, 0);
    write_cost_statement_kuv(4, 0);
    EXPECT_EQ(out.text(),
              "cost 0 = 0>1 1 0>2 1 1>0 1 1>2 1 2>0 1 2>1 1; \ncost [0 0>1 1 1>0 1; \n");
}

TEST_F(Costs, WriterChooserAllOrActiveInOrder) {
    for (int c = 0; c < 4; ++c) charcodes[c].sankoff = 0;
    charcodes[2].sankoff = 1;
    charcodes[1].active = 0;
    {
        test::set_input("*;");
        test::capture out;
        select_cost_writer('*', nullptr);
        EXPECT_EQ(out.text(), "cost 2 = 0>1 1 0>2 1 1>0 1 1>2 1 2>0 1 2>1 1; \n"
                              "cost 4 = 0>1 1 1>0 1; \n");
        EXPECT_EQ(gtch(), ';');  // the option character was consumed
    }
    {
        // Active characters numbered by their place among the active ones, in the order given.
        int order[] = {4, 2, 0, 3, -1};
        test::set_input("-;");
        test::capture out;
        kuvcostmode = 1;
        select_cost_writer('-', order);
        EXPECT_EQ(out.text(),
                  "cost [0 0>1 1 1>0 1; \ncost [1 0>1 1 0>2 1 1>0 1 1>2 1 2>0 1 2>1 1; \n");
        EXPECT_EQ(saveonecost, write_cost_statement_kuv);
    }
    {
        test::set_input("-;");
        test::capture out;
        kuvcostmode = 0;
        select_cost_writer('-', nullptr);
        EXPECT_EQ(out.text(), "cost 1 = 0>1 1 0>2 1 1>0 1 1>2 1 2>0 1 2>1 1; \n"
                              "cost 3 = 0>1 1 1>0 1; \n");
    }
}

TEST_F(Costs, CommandFormsOfTheWriter) {
    EXPECT_EQ(run("];"), "Saving costs in KUV format \n");
    EXPECT_EQ(kuvcostmode, 1);
    std::string text = run("*;");
    EXPECT_EQ(text.substr(0, 8), "cost [0 ");
    EXPECT_EQ(run("[;"), "Saving costs in ZEM format \n");
    EXPECT_EQ(kuvcostmode, 0);
    text = run("-;");
    EXPECT_EQ(text.substr(0, 9), "cost 0 = ");
}

TEST_F(Costs, ListingShowsSymmetryAndAsymmetry) {
    for (int c = 1; c < nc; ++c) charcodes[c].sankoff = 0;
    run("0 = 0>1 3 2/3 i;");
    EXPECT_EQ(run(";"), "Char. 0: \n"
                        "         0>1  3     0/2  1     0/3  1    \n"
                        "         1>0  1     1/2  1     1/3  1    \n"
                        "         2/0  1     2/1  1     2/3  1000  \n"
                        "         3/0  1     3/1  1     3/2  1000  \n");
    // A list followed by ";" lists every Sankoff character all the same.
    EXPECT_EQ(run("3;"), run(";"));
}

TEST_F(Costs, StateTreeRecognition) {
    // Character 0 shows four states: unit costs 0-1, 1-2, 1-3 and the path sums elsewhere.
    run("0 = 0/1 1 1/2 1 1/3 1 0/2 2 0/3 2 2/3 2;");
    EXPECT_EQ(charcodes[0].state_tree, 1);
    run("0 = 2/3 1;");  // a unit triangle 1-2-3
    EXPECT_EQ(charcodes[0].state_tree, 0);
    run("0 = 0/1 1 1/2 1 2/3 1 0/2 2 1/3 2 0/3 3;");  // a line 0-1-2-3
    EXPECT_EQ(charcodes[0].state_tree, 1);
    run("0 = 0/3 2;");  // no longer a path of unit steps
    EXPECT_EQ(charcodes[0].state_tree, 0);
    run("0 = 0/3 3 0>1 2;");
    EXPECT_EQ(charcodes[0].state_tree, 0);
    EXPECT_EQ(charcodes[0].asymmetric, 1);
    // Character 4 shows only two states: never a tree.
    run("4 = 0/1 1;");
    EXPECT_EQ(charcodes[4].state_tree, 0);
    replace_cstrees = 0;
    charcodes[0].asymmetric = 1;
    EXPECT_EQ(check_state_tree_costs(0), 0);
    EXPECT_EQ(charcodes[0].asymmetric, 1);  // untouched while recognition is off
}

TEST_F(Costs, LeastCostIsFoundWhateverItsSize) {
    run("2 = 0/1 40000 0/2 50000 1/2 45000;");
    EXPECT_EQ(charcodes[2].least_cost, 40000u);
    run("2 = 0>1 0 1>0 7;");
    EXPECT_EQ(charcodes[2].least_cost, 1u);  // a zero cost counts as 1
    EXPECT_EQ(charcodes[2].asymmetric, 1);
}

TEST_F(Costs, TriangleRepairWarnsOnceAndFixes) {
    run("1 = 0/1 1 1/2 1 0/2 5;");
    run("2 = 0/2 9;");
    charcodes[3].stale = 0;
    cost_of(3, 0, 2) = 9;  // not stale: left alone
    test::capture out;
    fix_triangle_inequality();
    EXPECT_EQ(cost_of(1, 0, 2), 2);
    EXPECT_EQ(cost_of(1, 2, 0), 2);
    EXPECT_EQ(cost_of(2, 0, 2), 2);
    EXPECT_EQ(cost_of(3, 0, 2), 9);
    EXPECT_EQ(out.text(), "WARNING - triangle inequality violated in some characters \n"
                          "e.g. character 1, states 0, 1 and 2. Fixed.\n");
    // A second pass finds nothing to repair and says nothing.
    std::string first = out.text();
    fix_triangle_inequality();
    EXPECT_EQ(out.text(), first);
}

TEST_F(Costs, TriangleRepairReachesAFixedPoint) {
    // 0>3 is only lowered through 0>2, which is itself lowered first through 0>1.
    run("0 = *100 0>1 1 1>2 1 2>3 1;");
    test::capture out;
    fix_triangle_inequality();
    EXPECT_EQ(cost_of(0, 0, 2), 2);
    EXPECT_EQ(cost_of(0, 0, 3), 3);
    EXPECT_EQ(cost_of(0, 1, 3), 2);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(cost_of(0, a, b), cost_of(0, a, k) + cost_of(0, k, b));
}

TEST_F(Costs, PolymorphicCellsAreCompleted) {
    // Taxon 4 holds {0, 3} in character 1.
    run("1 = 0/1 1 0/2 2 0/3 3 1/2 1 1/3 2 2/3 1;");
    charcodes[1].state_tree = 0;
    complete_san_polycells = 0;
    EXPECT_EQ(complete_sankoff_polycell(4, 1), 0x9u);
    complete_san_polycells = 1;
    test::capture out;
    EXPECT_EQ(complete_sankoff_polycell(4, 1), 0xFu);
    EXPECT_EQ(cell_at(4, 1), 0xFu);
    EXPECT_EQ(out.text(), "Char. 1, taxon 4: added state(s) 1, 2 \n");
    // Missing cells and single states stay as they are.
    EXPECT_EQ(complete_sankoff_polycell(0, 1), 1u);
    set_cell_at(3, 1, MISSING);
    EXPECT_EQ(complete_sankoff_polycell(3, 1), MISSING);
}

TEST_F(Costs, StateTreeCellsAreCompletedEvenWhenSwitchedOff) {
    run("1 = 0/1 1 0/2 2 0/3 3 1/2 1 1/3 2 2/3 1;");
    charcodes[1].state_tree = 1;
    complete_san_polycells = 0;
    test::capture out;
    EXPECT_EQ(complete_sankoff_polycell(4, 1), 0xFu);
}

TEST_F(Costs, Switches) {
    report_status = 1;
    ram_lock(&schtag);
    EXPECT_EQ(run("&;"),
              "Calculating RFD's exactly during TBR\nfor sankoff asymmetric characters  \n");
    EXPECT_EQ(track_asym_indcosts, 1);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(run("|;"),
              "Not calculating RFD's exactly during TBR\nfor sankoff asymmetric characters  \n");
    EXPECT_EQ(run(">;"), "Allowing sankoff characters \n");
    report_status = 0;
    EXPECT_EQ(refusal("<;"), "Whether to allow sankoff must be changed before reading data ");
    EXPECT_EQ(allow_sankoff, 1);
    allow_ustranscosts = 1;
    run("<<;");
    EXPECT_EQ(allow_ustranscosts, 0);
    run(">>;");
    EXPECT_EQ(allow_ustranscosts, 0);  // not changed once data are read
    EXPECT_EQ(refusal(">> group a b 3;").substr(0, 35), "Cannot read transformation costs be");
    wipe_data();
    run(">>;");
    EXPECT_EQ(allow_ustranscosts, 1);
    run("<;");
    EXPECT_EQ(allow_sankoff, 0);
    EXPECT_EQ(refusal(";"), "Must read data before re-setting costs ");
}

TEST_F(Costs, SankoffDisabledRefusesEveryDataForm) {
    wipe_data();
    allow_sankoff = 0;
    celldim = 2;
    maxstate = 16;
    test::xread("2 4\nA 00\nB 11\nC 01\nD 10\n;");
    for (const char* text : {";", "*;", "0 = 0>1 2;", "[;"})
        EXPECT_EQ(refusal(text), "Sankoff costs have been disabled (use \"cost >;\" to enable) ")
            << text;
}

}  // namespace
