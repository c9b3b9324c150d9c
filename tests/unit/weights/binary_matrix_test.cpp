// The binary-coded matrix. Plan: a table of one-character matrices and the field values of
// every taxon, in cells of 1, 2 and 4 bytes (two-state, additive 0..3 with a polymorphism and a
// missing cell, three- and four-state non-additive, a character-state tree with its codes); the
// layout of many characters (last character first, a column run crossing a word, padding 3 and 15,
// the field counts); the characters left out and their flags (uninformative, inactive, weight 0,
// minimum equal to maximum, five states, plain Sankoff, landmark, auto-weighting under
// implied weights); the second rows of the internal nodes; the length over the fields.
#include "data/cstree.h"
#include "data/cstree_codes.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "test_support.h"
#include "weights/binary_matrix.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

using values = std::vector<uint32_t>;  // one value per taxon

class BinaryMatrix : public ::testing::Test {
protected:
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        doautowt = 0;
    }
    // Reads the matrix, brings every character's counts and minimum and maximum steps up to
    // date after the settings the test makes, and builds the fields.
    static void read(const std::string& text, int width = 2) {
        test::read_matrix(text.c_str(), width);
    }
    static void settle() { test::recount_minmax(); }
    static void prepare() {
        settle();
        prepare_binary_matrix();
    }
    static uint32_t field(int t, int f) {
        if (f < 16 * bin_words2) return (bin_rows[t][f / 16] >> (2 * (f % 16))) & 3u;
        int g = f - 16 * bin_words2;
        return (bin_rows[t][bin_words2 + g / 8] >> (4 * (g % 8))) & 15u;
    }
    static values taxa_of(int f) {
        values v;
        for (int t = 0; t < nt; ++t) v.push_back(field(t, f));
        return v;
    }
    static bool coded(int c) { return charcodes[c].fit_flags[fit_flag_coded]; }
    static bool uninformative(int c) { return charcodes[c].fit_flags[fit_flag_uninformative]; }
};

struct coding_case {
    const char* name;
    const char* rows;     // one character; taxa A, B, ...
    const char* setting;  // "additive", a drawing for "cstree 0 = ...", or ""
    std::vector<values> fields;
};

TEST_F(BinaryMatrix, FieldValuesOfEachKind) {
    const coding_case cases[] = {
        {"two states", "A 0\nB 0\nC 1\nD 1\nE [01]\nF ?\n", "", {{1, 1, 2, 2, 3, 3}}},
        {"two states, not 0 and 1", "A 2\nB 2\nC 5\nD 5\nE [25]\nF ?\n", "", {{1, 1, 2, 2, 3, 3}}},
        // Thresholds 1, 2 and 3: value 1 below, 2 at or above, 3 on both sides.
        {"additive 0..3",
         "A 0\nB 1\nC 2\nD 3\nE [12]\nF ?\n",
         "additive",
         {{1, 2, 2, 2, 2, 3}, {1, 1, 2, 2, 3, 3}, {1, 1, 1, 2, 1, 3}}},
        {"additive two states",
         "A 1\nB 1\nC 3\nD 3\nE ?\n",
         "additive",
         {{1, 1, 2, 2, 3}, {1, 1, 2, 2, 3}}},
        // A missing cell holds the three states present, not the unused fourth bit.
        {"three states", "A 0\nB 0\nC 1\nD 1\nE 2\nF [02]\nG ?\n", "", {{1, 1, 2, 2, 4, 5, 7}}},
        {"three states, not from 0",
         "A 1\nB 1\nC 3\nD 3\nE 4\nF 4\nG [14]\n",
         "",
         {{1, 1, 2, 2, 4, 4, 5}}},
        {"four states",
         "A 0\nB 1\nC 2\nD 3\nE 0\nF 1\nG [13]\nH ?\n",
         "",
         {{1, 2, 4, 8, 1, 2, 10, 15}}},
        // The tree 0-1, 1-2, 1-3: codes 0, 1, 1|2, 1|4.
        {"state tree",
         "A 0\nB 1\nC 2\nD 3\nE 2\nF 3\nG [23]\nH ?\n",
         "\n  0\n  |\n  1\n / \\\n2   3\n\n",
         {{1, 2, 2, 2, 2, 2, 2, 3}, {1, 1, 2, 1, 2, 1, 3, 3}, {1, 1, 1, 2, 1, 2, 3, 3}}},
    };
    for (int width : {1, 2, 4})
        for (const coding_case& k : cases) {
            SCOPED_TRACE(k.name + std::string(", cells of ") + std::to_string(width));
            int taxa = 0;
            for (const char* p = k.rows; *p; ++p) taxa += *p == '\n';
            read("1 " + std::to_string(taxa) + "\n" + k.rows + ";", width);
            std::string setting = k.setting;
            if (setting == "additive") {
                charcodes[0].additive = 1;
            } else if (!setting.empty()) {
                test::run_handler(cmd_cstree, ("0 =" + setting).c_str());
                ASSERT_EQ(charcodes[0].state_tree, 1);
            }
            prepare();
            ASSERT_TRUE(coded(0));
            bool four_bit = k.fields.size() == 1 && bin_words4 == 1;
            EXPECT_EQ(bin_words2, four_bit ? 0 : 1);
            EXPECT_EQ(bin_fields2_used, four_bit ? 0 : static_cast<int>(k.fields.size()));
            for (size_t f = 0; f < k.fields.size(); ++f)
                EXPECT_EQ(taxa_of(static_cast<int>(f)), k.fields[f]) << "field " << f;
        }
}

TEST_F(BinaryMatrix, StateTreeCodesStartAtTheLowestPresentState) {
    // The line 0-1-2-3 seen from state 1: state 0 lies outside the present range.
    read("1 5\nA 1\nB 1\nC 2\nD 3\nE 3\n;");
    test::run_handler(cmd_cstree, "0 = ! 0-1-2-3 !!");
    settle();
    const uint32_t* codes = cstree_binary_codes(&charcodes[0]);
    EXPECT_EQ(codes[0], 0u);
    EXPECT_EQ(codes[1], 0u);
    EXPECT_EQ(codes[2], 1u);
    EXPECT_EQ(codes[3], 3u);
    prepare_binary_matrix();
    EXPECT_EQ(bin_fields2_used, 2);
    EXPECT_EQ(taxa_of(0), (values{1, 1, 2, 2, 2}));
    EXPECT_EQ(taxa_of(1), (values{1, 1, 1, 2, 2}));
}

// A matrix of the given columns (one string of taxon states each) over taxa A, B, ...
std::string columns_matrix(const std::vector<std::string>& columns) {
    int taxa = static_cast<int>(columns[0].size());
    std::string text = std::to_string(columns.size()) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
        text += static_cast<char>('A' + t);
        text += ' ';
        for (const std::string& col : columns) {
            char s = col[t];
            if (s == 'p')
                text += "[01]";
            else
                text += s;
        }
        text += '\n';
    }
    return text + ";";
}

TEST_F(BinaryMatrix, SeventeenTwoStateAndNineThreeStateCharacters) {
    std::vector<std::string> cols(17, "001101");
    cols.insert(cols.end(), 9, "001122");
    cols[0] = "p01101";  // a polymorphism in the first character, last among the fields
    read(columns_matrix(cols));
    prepare();
    EXPECT_EQ(bin_words2, 2);
    EXPECT_EQ(bin_words4, 2);
    EXPECT_EQ(bin_nfields, 48);
    EXPECT_EQ(bin_fields2_used, 17);
    EXPECT_EQ(bin_fields_used, 41);
    // From the last character to the first.
    for (int f = 0; f < 17; ++f) EXPECT_EQ(bin_field_char[f], 16 - f);
    for (int f = 32; f < 41; ++f) EXPECT_EQ(bin_field_char[f], 25 - (f - 32));
    EXPECT_EQ(taxa_of(16), (values{3, 1, 2, 2, 1, 2}));
    EXPECT_EQ(taxa_of(15), (values{1, 1, 2, 2, 1, 2}));
    EXPECT_EQ(taxa_of(32), (values{1, 1, 2, 2, 4, 4}));
    // Padding: every value, character 0, in every taxon row.
    for (int f = 17; f < 32; ++f) {
        EXPECT_EQ(taxa_of(f), values(6, 3)) << f;
        EXPECT_EQ(bin_field_char[f], 0);
    }
    for (int f = 41; f < 48; ++f) {
        EXPECT_EQ(taxa_of(f), values(6, 15)) << f;
        EXPECT_EQ(bin_field_char[f], 0);
    }
    for (int t = 0; t < nt; ++t) EXPECT_EQ(bin_rows[t][1] >> 2, 0x3FFFFFFFu);
    for (int f = 0; f < bin_nfields; ++f) EXPECT_EQ(bin_field_steps[f], 0);
}

TEST_F(BinaryMatrix, ColumnsOfAnAdditiveCharacterCrossAWord) {
    // Character 0 (additive, 0..3) comes after fourteen two-state characters: fields 14-16.
    std::vector<std::string> cols(15, "001101");
    cols[0] = "012312";
    read(columns_matrix(cols));
    charcodes[0].additive = 1;
    prepare();
    EXPECT_EQ(bin_words2, 2);
    EXPECT_EQ(bin_fields2_used, 17);
    EXPECT_EQ(bin_fields_used, 32);
    EXPECT_EQ(bin_nfields, 32);
    for (int f = 14; f < 17; ++f) EXPECT_EQ(bin_field_char[f], 0);
    EXPECT_EQ(taxa_of(14), (values{1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(taxa_of(15), (values{1, 1, 2, 2, 1, 2}));
    EXPECT_EQ(taxa_of(16), (values{1, 1, 1, 2, 1, 1}));
    EXPECT_EQ(bin_rows[3][1] & 3u, 2u);  // taxon D's state 3 in the second word
}

TEST_F(BinaryMatrix, CharactersLeftOutAndTheirFlags) {
    // 0 one state; 1 inactive; 2 weight 0; 3 an autapomorphy (minimum = maximum); 4 five
    // states; 5 four states (coded); 6 plain Sankoff; 7 all missing; 8 landmark.
    read(columns_matrix({"000000", "001101", "001101", "000001", "012344", "012330", "001101",
                         "??????", "001101"}));
    charcodes[1].active = 0;
    charcodes[2].weight = 0;
    charcodes[6].sankoff = 1;
    charcodes[6].state_tree = 0;
    charcodes[8].type = 16;
    prepare();
    std::vector<int> got_coded, got_uninf;
    for (int c = 0; c < nc; ++c) {
        if (coded(c)) got_coded.push_back(c);
        if (uninformative(c)) got_uninf.push_back(c);
    }
    EXPECT_EQ(got_coded, (std::vector<int>{5}));
    EXPECT_EQ(got_uninf, (std::vector<int>{0, 7}));
    EXPECT_EQ(bin_words2, 0);
    EXPECT_EQ(bin_words4, 1);
    EXPECT_EQ(bin_field_char[0], 5);
    EXPECT_EQ(taxa_of(0), (values{1, 2, 4, 8, 8, 1}));
    EXPECT_EQ(xdovodu_numpacksets, 0);
}

TEST_F(BinaryMatrix, AutoWeightingUnderImpliedWeightsCodesNothing) {
    read(columns_matrix({"001101", "001122"}));
    doautowt = 1;
    prepare();
    EXPECT_TRUE(coded(0));  // auto-weighting alone does not matter
    dovodu = 1;
    prepare_binary_matrix();
    EXPECT_FALSE(coded(0));
    EXPECT_FALSE(coded(1));
    EXPECT_EQ(bin_nfields, 0);
}

TEST_F(BinaryMatrix, StateTreeWithMinimumAboveMaximumIsLoweredAndLeftOut) {
    read("1 4\nA 0\nB 1\nC 2\nD 2\n;");
    test::run_handler(cmd_cstree, "0 = ! 0-1-2 !!");
    settle();
    charcodes[0].min_steps = charcodes[0].max_steps + 3;
    prepare_binary_matrix();
    EXPECT_EQ(charcodes[0].min_steps, charcodes[0].max_steps);
    EXPECT_FALSE(coded(0));
}

TEST_F(BinaryMatrix, NodeRowsOfTheInternalNodes) {
    read(columns_matrix({"001101", "001122"}));
    prepare();
    for (int n = 0; n < nt; ++n) EXPECT_EQ(bin_node_rows[n], nullptr);
    for (int n = nt; n < 2 * nt; ++n) {
        ASSERT_NE(bin_node_rows[n], nullptr);
        if (n > nt) {
            EXPECT_EQ(bin_node_rows[n] - bin_node_rows[n - 1], 2);
        }
        EXPECT_NE(bin_node_rows[n], bin_rows[n]);
    }
    EXPECT_EQ(bin_rows[2 * nt - 1] - bin_rows[0], 2 * (2 * nt - 1));
}

TEST_F(BinaryMatrix, LengthOverTheFields) {
    read(columns_matrix({"001101", "001122"}));
    prepare();
    ASSERT_EQ(bin_nfields, 24);
    bin_rows[nt][0] = 0xFFFFFFFEu;  // field 0 holds only its second value at the root
    bin_field_steps[16] = 3;
    // Field 0 gets its step; every other counter of 0 counts 1.
    EXPECT_EQ(binary_fields_length(), 1 + 15 + 3 + 7);
    EXPECT_EQ(bin_field_steps[0], 1);
}

}  // namespace
