// The census and the continuous minimum and maximum steps. Plan: states present, informative
// states, state counts and the two-state flag; polymorphic cells of additive characters filled
// to ranges (with the notice); taxa left out while only active ones count; continuous
// characters: separate values, overlapping intervals, one known value, missing values; only
// stale characters are recomputed, and only while ccodetag is 0.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class Minmax : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        if (datonlytag) wipe_data();
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        celldim = 2;
        maxstate = 16;
        data_type = 1;
        check_only_active_taxa = 0;
    }
    static void read(const char* text, int width = 2, int type = 1) {
        celldim = width;
        maxstate = 8 * width;
        data_type = type;
        test::set_input(text);
        test::capture out;
        cmd_xread();
    }
    // Recomputes every character, as after a change of settings.
    static std::string recompute() {
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
        ccodetag = 0;
        test::capture out;
        calc_minmax_steps();
        return out.text();
    }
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

}  // namespace
