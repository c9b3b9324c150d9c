// The census and the minimum and maximum steps. Plan: states present, informative states,
// state counts and the two-state flag; polymorphic cells of additive characters filled to
// ranges (with the notice); taxa left out while only active ones count; continuous
// characters: separate values, overlapping intervals, one known value, missing values; only
// stale characters are recomputed, and only while ccodetag is 0; discrete characters:
// non-additive (exact on the bush and heuristic), additive (with and without single-state
// cells), Sankoff maxima (ancestral roots, sums past 32700) and state-tree minima (branching
// trees, polymorphic cells, lowest observed state above 0).
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

using namespace zem;

namespace {

class Minmax : public ::testing::Test {
protected:
    void SetUp() override { test::clear_data(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        celldim = 2;
        maxstate = 16;
        data_type = 1;
        check_only_active_taxa = 0;
        use_exact_mincalc = 1;
    }
    static void read(const char* text, int width = 2, int type = 1) {
        celldim = width;
        maxstate = 8 * width;
        data_type = type;
        test::xread(text);
    }
    // Recomputes every character, as after a change of settings.
    static std::string recompute() { return test::recount_minmax(); }
};

TEST_F(Minmax, CensusOfDiscreteCharacters) {
    read("4 5\nA 0120\nB 0-30\nC 1?10\nD 1[01]20\nE 2[02]10\n;");
    const char_code_rec* cc = charcodes;
    EXPECT_EQ(cc[0].states_present, 0x7u);
    EXPECT_EQ(cc[0].informative_states, 0x3u);  // 0 and 1 twice, 2 once
    EXPECT_EQ(cc[0].num_states, 3u);
    EXPECT_EQ(cc[0].two_state, 0);
    EXPECT_EQ(cc[1].states_present, 0x7u);      // "-" and "?" are not observed
    EXPECT_EQ(cc[1].informative_states, 0x3u);  // 1 in A and D, 0 in D and E
    EXPECT_EQ(cc[2].states_present, 0xEu);
    EXPECT_EQ(cc[2].num_states, 4u);
    EXPECT_EQ(cc[3].states_present, 0x1u);  // one state everywhere: no steps
    EXPECT_EQ(cc[3].num_states, 1u);
    EXPECT_EQ(cc[3].state_span, 1u);
    EXPECT_EQ(cc[3].two_state, 1);
    EXPECT_EQ(cc[3].min_steps, 0);
    EXPECT_EQ(cc[3].max_steps, 0);
    for (int c = 0; c < nc; ++c) EXPECT_EQ(cc[c].stale, 0);
    EXPECT_EQ(ccodetag, 1);
}

TEST_F(Minmax, AdditiveGapsAreFilledToRanges) {
    read("1 4\nA 0\nB 1\nC 3\nD [02]\n;");
    charcodes[0].additive = 1;
    std::string text = recompute();
    EXPECT_EQ(cell_at(3, 0), 0x7u);
    EXPECT_EQ(text, "Warning: char.  0 , taxon 3 , converted to range        \n");
    EXPECT_EQ(recompute(), "");  // filled once: nothing more to say
}

TEST_F(Minmax, OnlyActiveTaxaCountWhenAsked) {
    read("1 4\nA 0\nB 1\nC 1\nD 2\n;");
    taxact[3] = 0;
    check_only_active_taxa = 1;
    recompute();
    EXPECT_EQ(charcodes[0].states_present, 0x3u);
    EXPECT_EQ(charcodes[0].state_span, 3u);  // the span still sees every taxon
    EXPECT_EQ(charcodes[0].num_states, 2u);
    check_only_active_taxa = 0;
    recompute();
    EXPECT_EQ(charcodes[0].states_present, 0x7u);
}

TEST_F(Minmax, ContinuousSteps) {
    // 1, 2, 4: minimum 3, maximum 3 (root at 2): uninformative. Intervals 1-3 and 2-4 and a
    // third inside both overlap: nothing. 0, 1, 3, 7 and a missing value: minimum 7, maximum
    // 9 (root at 1 or 3): informative.
    read("3 5\nA 1 1-3 0\nB 2 2-4 1\nC 4 2.5 3\nD ? ? 7\nE ? ? ?\n;", 4, 8);
    const char_code_rec* cc = charcodes;
    EXPECT_DOUBLE_EQ(cc[0].cont_min, 3.0);
    EXPECT_DOUBLE_EQ(cc[0].cont_max, 3.0);
    EXPECT_EQ(cc[0].variable, 0);
    EXPECT_EQ(cc[0].min_steps, 0);
    EXPECT_EQ(cc[0].num_states, 4000u);
    EXPECT_DOUBLE_EQ(cc[1].cont_min, 0.0);
    EXPECT_DOUBLE_EQ(cc[1].cont_max, 0.0);
    EXPECT_EQ(cc[1].variable, 0);
    EXPECT_DOUBLE_EQ(cc[2].cont_min, 7.0);
    EXPECT_DOUBLE_EQ(cc[2].cont_max, 9.0);
    EXPECT_EQ(cc[2].variable, 1);
    EXPECT_EQ(cc[2].min_steps, 1);
    EXPECT_EQ(cc[2].max_steps, 2);
    EXPECT_EQ(num_continuous_chars, 3);
}

TEST_F(Minmax, OneKnownValueIsUninformative) {
    read("1 4\nA 1.5\nB ?\nC ?\nD ?\n;", 4, 8);
    EXPECT_DOUBLE_EQ(charcodes[0].cont_min, 0.0);
    EXPECT_DOUBLE_EQ(charcodes[0].cont_max, 0.0);
    EXPECT_EQ(charcodes[0].variable, 0);
    EXPECT_EQ(charcodes[0].num_states, 1500u);
}

TEST_F(Minmax, OnlyStaleCharactersAreRecomputedAndOnlyWhenAsked) {
    read("2 4\nA 01\nB 01\nC 11\nD 11\n;");
    set_cell_at(0, 0, 4);
    set_cell_at(0, 1, 4);
    calc_minmax_steps();  // ccodetag is set: nothing happens
    EXPECT_EQ(charcodes[0].states_present, 0x3u);
    charcodes[1].stale = 1;
    ccodetag = 0;
    calc_minmax_steps();
    EXPECT_EQ(charcodes[0].states_present, 0x3u);
    EXPECT_EQ(charcodes[1].states_present, 0x6u);
    calc_minmax_one(0);
    EXPECT_EQ(charcodes[0].states_present, 0x7u);
}

// Sets costs of character c from a function of the two states (for every pair below n).
template <class F> void set_costs(int c, int n, F f) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) cost_of(c, i, j) = i == j ? 0 : f(i, j);
}

// A matrix of one character, one cell per taxon ("[..]" a polymorphic cell).
std::string column(const char* cells) {
    std::vector<std::string> rows;
    for (const char* p = cells; *p;) {
        const char* end = *p == '[' ? std::strchr(p, ']') + 1 : p + 1;
        rows.emplace_back(p, end);
        p = end;
    }
    return test::rows_text(1, rows);
}

struct steps_case {
    const char* cells;
    int exact;  // use_exact_mincalc
    int additive;
    int min, max;
};

class DiscreteSteps : public Minmax, public ::testing::WithParamInterface<steps_case> {};

TEST_P(DiscreteSteps, MinimumAndMaximum) {
    const steps_case& k = GetParam();
    use_exact_mincalc = k.exact;
    read(column(k.cells).c_str());
    charcodes[0].additive = static_cast<uint8_t>(k.additive);
    recompute();
    EXPECT_EQ(charcodes[0].min_steps, k.min) << k.cells;
    EXPECT_EQ(charcodes[0].max_steps, k.max) << k.cells;
    EXPECT_EQ(charcodes[0].variable, k.min != k.max) << k.cells;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscreteSteps,
    ::testing::Values(
        // At least four taxa each ("?" fills). Non-additive 0, 0, 1, 1, 2, both ways.
        steps_case{"00112", 1, 0, 2, 3}, steps_case{"00112", 0, 0, 2, 3},
        // One state everywhere; one observed cell.
        steps_case{"111?", 1, 0, 0, 0}, steps_case{"[01]???", 1, 0, 0, 0},
        steps_case{"[01]???", 0, 0, 0, 0},
        // The bush of 0, 0, 1, {1 2} and a missing cell: the worst root is 0 or 1.
        steps_case{"001[12]?", 1, 0, 1, 2}, steps_case{"001[12]?", 0, 0, 1, 2},
        // {0 1}, {1 2}, {0 2}: two states are needed to meet all three. The heuristic counts
        // the cells that share a state with the first one it takes as reached.
        steps_case{"[01][12][02]?", 1, 0, 1, 1}, steps_case{"[01][12][02]?", 0, 0, 0, 1},
        // Singles 0 and 1 meet {0 2} and {1 2}; {3 4} needs one more state.
        steps_case{"01[02][12][34]", 1, 0, 2, 3}, steps_case{"01[02][12][34]", 0, 0, 2, 3},
        // Additive 0, 1, 3: minimum 3, maximum 3 at root 1.
        steps_case{"013?", 0, 1, 3, 3}, steps_case{"013?", 1, 1, 3, 3},
        // Additive without a single-state cell: [0 1] and [3 4] lie 2 apart; ranges that
        // all overlap cost nothing.
        steps_case{"[01][34]??", 0, 1, 2, 2}, steps_case{"[012][123][23]?", 0, 1, 0, 0},
        // Additive singles 0 and 1 and the range [3 4] above them.
        steps_case{"11[34]00", 0, 1, 3, 4}));

TEST_F(Minmax, SankoffMaximumUsesTheCostsAndTheAncestralRoots) {
    // Changes upward cost 2 a step, downward 1: the bush's best root is 2 (2 + 2 + 1), and
    // the cheapest tree runs 2 -> 1 -> 0.
    read("1 5\nA 0\nB 0\nC 1\nD 2\nE 2\n;");
    charcodes[0].sankoff = 1;
    charcodes[0].asymmetric = 1;
    set_costs(0, 3, [](int i, int j) { return i < j ? 2 * (j - i) : i - j; });
    recompute();
    EXPECT_EQ(charcodes[0].max_steps, 5);
    EXPECT_EQ(charcodes[0].min_steps, 2);
    // The ancestral cell is the outgroup's (taxon 0, state 0): only root 0, 2 + 4 + 4.
    charcodes[0].ancestral = 1;
    recompute();
    EXPECT_EQ(charcodes[0].max_steps, 10);
    EXPECT_EQ(charcodes[0].min_steps, 4);
}

TEST_F(Minmax, SankoffSumsPastTheOldCeiling) {
    // Forty taxa, twenty in each of two states, each change costing 2,000: the bush costs
    // 40,000, more than any 16-bit ceiling would allow.
    std::vector<std::string> rows(40, "0");
    for (int t = 20; t < 40; ++t) rows[t] = "1";
    read(test::rows_text(1, rows).c_str());
    charcodes[0].sankoff = 1;
    set_costs(0, 2, [](int, int) { return 2000; });
    recompute();
    EXPECT_EQ(charcodes[0].max_steps, 40000);
    EXPECT_EQ(charcodes[0].min_steps, 2000);
}

// State trees: the minimum counts the branches that separate two observed cells.
class StateTree : public Minmax {
protected:
    // Reads one column and gives it the costs of the tree whose branches are listed.
    void tree(const char* cells, int n, std::initializer_list<std::pair<int, int>> branches) {
        read(column(cells).c_str());
        // Path lengths by repeated relaxation of the listed branches.
        int d[32][32];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) d[i][j] = i == j ? 0 : 1000;
        for (auto [a, b] : branches) d[a][b] = d[b][a] = 1;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
        set_costs(0, n, [&](int i, int j) { return d[i][j]; });
        charcodes[0].sankoff = 1;
        charcodes[0].state_tree = 1;
        recompute();
        charcodes[0].state_span = static_cast<uint32_t>(n);
    }
    int min() { return cstree_min_steps(0); }
};

TEST_F(StateTree, BranchesBetweenObservedCells) {
    // The star 1-0, 1-2, 1-3 with cells 2 and 3: two branches. With 0 as well: three.
    tree("2323", 4, {{1, 0}, {1, 2}, {1, 3}});
    EXPECT_EQ(min(), 2);
    EXPECT_EQ(charcodes[0].min_steps, 2);
    tree("0233", 4, {{1, 0}, {1, 2}, {1, 3}});
    EXPECT_EQ(min(), 3);
    // The chain 0-1-2-3-4 with only states 3 and 4 observed: one branch.
    tree("3434?", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    EXPECT_EQ(min(), 1);
    EXPECT_EQ(charcodes[0].min_steps, 1);
    // A polymorphic cell lies on a side only when wholly on it: {2 3} against 0 crosses the
    // branch 0-1 alone.
    tree("0[23]00", 4, {{1, 0}, {1, 2}, {1, 3}});
    EXPECT_EQ(min(), 1);
}

}  // namespace
