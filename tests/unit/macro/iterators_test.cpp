// The iterators' state around errors and what no command shows: an error inside nested
// bodies (travelling, combinations, reconstructions, swapping, generating, file loops) and
// during an iterator's set-up leaves no level and gives the macro heap back, so the next
// iterator starts at level 0; macros cannot be switched off under a body; and the step that
// reports each reconstruction of a complex, driven by a small enumeration of its own.
#include "interp/errors.h"
#include "interp/input.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/recs_state.h"
#include "macro/iterators/swap_iter.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro_support.h"
#include "test_support.h"
#include "data/data.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;
using test::run_commands;
using test::run_file_commands;

namespace {

class Iterators : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::macros_off_with_default_settings());
        max_curse_recs_level = 5;
        test::read_matrix("2 5\nt0 00\nt1 01\nt2 ?1\nt3 11\nt4 10\n;");
        ASSERT_TRUE(run_commands("keep 0; tread (t0 (t1 (t2 (t3 t4)))); macro=; var: x y a[9];"));
        top_ = macro_heap_top;
    }
    void TearDown() override {
        run_commands("macro-;");
        max_curse_recs_level = 5;
        procnest->var_top = 0;  // the names kept by run_file_commands
    }
    // Nothing of an iterator is left after the command that failed.
    void expect_no_iterator_left() {
        EXPECT_EQ(curse_recs_level, 0);
        EXPECT_EQ(macroswapping, 0);
        EXPECT_EQ(macro_heap_top, top_);
        EXPECT_EQ(atloop, -1);
        EXPECT_EQ(gkeep_reconstructing, 1);
    }
    char* top_ = nullptr;
};

TEST_F(Iterators, AnErrorInsideNestedBodiesLeavesLevelZeroAndTheHeapAsBefore) {
    const char* failing[] = {
        "travtree up 0 5 x combine 3 2 a travtree up 0 5 y set 0 1/0; endtrav endcomb endtrav",
        "iterrecs 0 0 a travtree des 0 5 x iterrecs 0 1 a set 0 1/0; endrecs endtrav endrecs",
        "loop 1 2 combine 3 * a set 0 1/0; endcomb stop",
        "var: m[2,2]; combine 2 ^(2,1) m set 0 1/0; endcomb",
    };
    for (const char* text : failing) {
        std::string printed;
        EXPECT_FALSE(run_file_commands(text, &printed)) << text;
        EXPECT_NE(printed.find("Can't divide by zero"), std::string::npos) << printed;
        expect_no_iterator_left();
    }
    // The limit can be set only with no iterator running, and the next travtree takes level 0:
    // with one level, a travtree inside it is refused.
    std::string printed;
    ASSERT_TRUE(run_commands("travtree =1;", &printed));
    EXPECT_FALSE(run_commands("travtree up 0 5 x travtree up 0 5 y endtrav endtrav", &printed));
    EXPECT_NE(printed.find("Too many nested iterators (max. 1; change with \"travtree =N\")"),
              std::string::npos)
        << printed;
    expect_no_iterator_left();
    ASSERT_TRUE(run_commands("set y 0; travtree up 0 5 x set y 'y'+1; endtrav", &printed));
    EXPECT_EQ(cell_value(1), 4);
}

TEST_F(Iterators, AnErrorWhileAnIteratorSetsUpGivesItsStorageBack) {
    const char* failing[] = {
        "travtree up 0 5 nosuch quote x; endtrav",
        "iterrecs 0 0 nosuch quote x; endrecs",
        "combine 4 2 nosuch quote x; endcomb",
        "combine 2 ^(2 1) a quote x; endcomb",
        "travtree up 0 5 x travtree up 0 5 - quote x; endtrav endtrav",
    };
    for (const char* text : failing) {
        EXPECT_FALSE(run_commands(text)) << text;
        expect_no_iterator_left();
    }
}

TEST_F(Iterators, AnErrorInsideASwappingGeneratingOrFileBodyEndsItsIteration) {
    const char* failing[] = {
        "sprit 0 set 0 1/0; stop",
        "tbrit + 0 loop 1 2 set 0 1/0; stop stop",
        "bandb set 0 1/0; stop",
        "forfiles * set 0 1/0; stop",
        "travtree up 0 5 x sprit 0 set 0 1/0; stop endtrav",
        "sprit 0 combine 3 2 a set 0 1/0; endcomb stop",
    };
    for (const char* text : failing) {
        std::string printed;
        EXPECT_FALSE(run_commands(text, &printed)) << text;
        EXPECT_NE(printed.find("Can't divide by zero"), std::string::npos) << printed;
        expect_no_iterator_left();
        EXPECT_TRUE(curfileis.empty());
    }
    // The bottom input goes on being read: the next swapping runs to its end. (Tree 0 holds
    // the rearrangement the failed body saw.)
    std::string printed;
    ASSERT_TRUE(run_commands("keep 0; tread (t0 (t1 (t2 (t3 t4)))); set x 0; "
                             "sprit 0 set x 'x'+1; stop quote after;",
                             &printed));
    EXPECT_NE(printed.find("Finished swapping (18 swappings done)"), std::string::npos);
    EXPECT_NE(printed.find("after"), std::string::npos);
    EXPECT_EQ(cell_value(0), 18);
}

TEST_F(Iterators, MacrosStayOnWhileABodyRuns) {
    const char* failing[] = {
        "travtree up 0 5 x macro-; endtrav",
        "sprit 0 macro-; stop",
        "combine 3 1 a macro/; endcomb",
    };
    for (const char* text : failing) {
        std::string printed;
        EXPECT_FALSE(run_commands(text, &printed)) << text;
        EXPECT_NE(printed.find("Can't disconnect macros from within a loop!"), std::string::npos);
        EXPECT_EQ(domacros, 1);
        expect_no_iterator_left();
    }
}

TEST_F(Iterators, BandbRefusesFewerThanThreeTaxa) {
    // "taxcode" keeps four taxa active; a data set can still leave fewer for "bandb".
    for (int t = 2; t < nt; ++t) taxact[t] = 0;
    std::string printed;
    EXPECT_FALSE(run_commands("bandb stop", &printed));
    for (int t = 2; t < nt; ++t) taxact[t] = 1;
    EXPECT_NE(printed.find("bandb needs at least 3 active taxa"), std::string::npos) << printed;
    expect_no_iterator_left();
    EXPECT_EQ(trees_in_mem, 1);
}

TEST_F(Iterators, TheReadersOfATreeAndItsNodesInBrackets) {
    static int tree, node, node2;
    struct reader_case {
        const char* text;
        bool two;
        const char* refusal;  // none: read
    } cases[] = {
        {"[0 5];", false, nullptr},
        {"[ 0 3 8 ];", true, nullptr},
        {"[0 9];", false, "Tree doesn't have such node"},
        {"[1 5];", false, "Only 1 trees in memory"},
        {"0 5];", false, "Need opening brackets"},
        {"[0 5 6];", false, "Need closing brackets"},
        {"[0 2.5];", false, "Expected integral number"},
    };
    for (const reader_case& c : cases) {
        bool completed = false;
        void (*one)() = [] { read_tree_node_arg(&tree, &node); };
        void (*two)() = [] { read_tree_two_nodes_arg(&tree, &node, &node2); };
        std::string printed = test::run_handler(c.two ? two : one, c.text, &completed);
        EXPECT_EQ(completed, c.refusal == nullptr) << c.text << printed;
        if (c.refusal) {
            EXPECT_NE(printed.find(c.refusal), std::string::npos) << printed;
        }
    }
    test::run_handler([] { read_tree_two_nodes_arg(&tree, &node, &node2); }, "[0 3 8];");
    EXPECT_EQ(tree, 0);
    EXPECT_EQ(node, 3);
    EXPECT_EQ(node2, 8);
}

// ---- report_complex_reconstruction ----

// A complex of two members over three recoded states: state s gives the members (s, -1) for
// s = 0, (1, 0) for s = 1, (0, 1) for s = 2.
int two_members(int) { return 2; }
int member_state(int, int s, int k) {
    static const int table[3][2] = {{0, -1}, {1, 0}, {0, 1}};
    return table[s][k];
}

std::vector<std::vector<double>> script_rows;
int script_calls = 0;
int record_script_call(const char*, double score) {
    EXPECT_EQ(score, dgscorlim);
    ++script_calls;
    return script_calls < 2 ? 1 : 0;
}

// Runs fn inside a recovery frame, as a command would be (an error comes back here).
bool framed(void (*fn)()) {
    inbground = 0;
    bool done = framed_call([](void* f) { reinterpret_cast<void (*)()>(f)(); },
                            reinterpret_cast<void*>(fn)) != 0;
    inbground = 1;
    return done;
}

TEST_F(Iterators, EachReconstructionOfAComplexIsWrittenAndRunsTheBody) {
    ASSERT_TRUE(run_file_commands("var: n st[2,9]; set n 0;"));
    complex_members = {two_members, member_state, nullptr};
    // The enumeration of the test: every node in state r mod 3, reconstructions 0 to 3.
    static std::vector<std::vector<int>> states;
    states.clear();
    for (int r = 0; r < 4; ++r) states.emplace_back(9, r % 3);
    static std::vector<int> results;
    results.clear();
    static const char body[] = "set n 'n'+1; if ('n'==3) killrecs; end;\1";
    ASSERT_TRUE(framed([] {
        char* mark = begin_iterator_level();
        cursinsts[0] = const_cast<char*>(body);
        curse_recs_varstart[0] = lookup_variable_name("st");
        macroreport = 1;
        for (int r = 0; r < 4 && gkeep_reconstructing; ++r)
            results.push_back(report_complex_reconstruction(mem_tree[0], r, states[r].data(), 0));
        macroreport = 0;
        end_iterator_level(0, mark);
    }));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(cell_value(lookup_variable_name("n")), 3);
    // The last reconstruction (recoded state 2 everywhere): member 0 in state 0, member 1 in 1.
    const int st = lookup_variable_name("st");
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(cell_value(static_cast<int>(cell_as_number(st)) + j), 0) << j;
        EXPECT_EQ(cell_value(static_cast<int>(cell_as_number(st + 1)) + j), 1) << j;
    }
    // A script's iteration: the states go into its rows, and its function decides.
    script_rows.assign(2, std::vector<double>(9, 7));
    static double* rows[2];
    rows[0] = script_rows[0].data();
    rows[1] = script_rows[1].data();
    script_calls = 0;
    results.clear();
    values_iternucrecs_C = rows;
    recs_script_callback = record_script_call;
    ASSERT_TRUE(framed([] {
        for (int r = 0; r < 3; ++r)
            results.push_back(report_complex_reconstruction(mem_tree[0], r, states[0].data(), 0));
    }));
    values_iternucrecs_C = nullptr;
    recs_script_callback = nullptr;
    complex_members = {nullptr, nullptr, nullptr};
    EXPECT_EQ(results, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(script_rows[0], std::vector<double>(9, 0));
    EXPECT_EQ(script_rows[1], std::vector<double>(9, -1));
    gkeep_reconstructing = 1;
}

TEST_F(Iterators, ReportsOfAComplexReconstructionFollowTheMacroReportSwitch) {
    ASSERT_TRUE(run_file_commands("var: st[2,9];"));
    complex_members = {two_members, member_state, nullptr};
    static std::string printed;
    static const char body[] = ";\1";
    static const int states[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    {
        test::capture out;
        ASSERT_TRUE(framed([] {
            char* mark = begin_iterator_level();
            cursinsts[0] = const_cast<char*>(body);
            curse_recs_varstart[0] = lookup_variable_name("st");
            report_complex_reconstruction(mem_tree[0], 0, states, 4);
            macroreport = 1;
            report_complex_reconstruction(mem_tree[0], 1, states, 4);
            macroreport = 0;
            end_iterator_level(0, mark);
        }));
        printed = out.text();
    }
    complex_members = {nullptr, nullptr, nullptr};
    EXPECT_EQ(printed, "Reconstruction 1 (complex 4) \n");
}

}  // namespace
