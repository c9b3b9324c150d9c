// Fit totals and tree groups as binary characters. Plan: a binary character with one extra
// step at k = 3 has fit 3/4; on random matrices and trees under implied weighting the total
// fit and the tree's score add up to the fit units of the characters (one per character, one
// per column of a coded additive character) and every character's fit is left in its record;
// the two refusals; the groups of ((A B) (C D)), with a taxon left out, of a bush, of a node
// whose taxa are all left out, and of a pectinate tree with the bound of its largest steps.
#include "engine/fullopt_support.h"
#include "data/minmax.h"
#include "trees/tread.h"
#include "weights/fit_totals.h"
#include <algorithm>
#include <random>

using namespace zem;

namespace {

class FitTotals : public test::FullOptBase {
protected:
    void TearDown() override {
        actlandnc = 0;
        FullOptBase::TearDown();
    }
    // The value of group character g at taxon t.
    static uint32_t group_value(int t, int g) {
        return (group_rows[t][g / 16] >> (2 * (g % 16))) & 3u;
    }
};

TEST_F(FitTotals, OneExtraStepOfABinaryCharacter) {
    discrete("2 4\nA 00\nB 11\nC 01\nD 10\n;");
    dovodu = 1;
    test::tree_vec t = tree("((A B) (C D));");
    score(t);
    // Each character has two steps on the tree, one above its minimum: fit 1 - 1/4.
    EXPECT_DOUBLE_EQ(chars_fit_sum(), 2 * 0.75);
    EXPECT_DOUBLE_EQ(charcodes[0].score, 0.75);
    EXPECT_DOUBLE_EQ(charcodes[1].score, 0.75);
}

TEST_F(FitTotals, FitAndScoreAddUpToTheFitUnits) {
    std::mt19937 rng(3141);
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> rows(9);
        for (std::string& row : rows) {
            for (int c = 0; c < 24; ++c) {
                int states = 2 + c % 6;
                row += rng() % 12 ? static_cast<char>('0' + rng() % states) : '?';
            }
        }
        discrete(test::rows_text(24, rows), round % 2 ? 1 : 2);
        for (int c = 0; c < nc; ++c) {
            charcodes[c].weight = 1 + rng() % 4;
            charcodes[c].additive = c % 3 == 0;
            if (c % 11 == 5) charcodes[c].active = 0;
        }
        changed();
        dovodu = 1;
        konk = 2.0 + round;
        test::tree_vec t = tree("(T0 (T1 T2 T3) ((T4 T5) (T6 (T7 T8))));");
        double homoplasy = score(t);
        // A coded additive character has one unit per column, every other character one.
        double units = 0;
        std::vector<double> costs;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            costs.push_back(cc.score);
            if (!cc.active || cc.min_steps == cc.max_steps) continue;
            int columns = 1;
            if (cc.additive && cc.fit_flags[fit_flag_coded])
                columns =
                    std::bit_width(cc.states_present) - 1 - std::countr_zero(cc.states_present);
            units += cc.weight * columns;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_NEAR(chars_fit_sum() + homoplasy, units, 1e-9);
        // A character scored by its own pass keeps 1 minus its implied cost.
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            if (cc.active && !cc.fit_flags[fit_flag_coded]) {
                EXPECT_DOUBLE_EQ(cc.score, 1.0 - costs[c]) << "character " << c;
            }
        }
    }
}

TEST_F(FitTotals, Refusals) {
    discrete("1 4\nA 0\nB 1\nC 1\nD 0\n;");
    dovodu = 1;
    test::tree_vec t = tree("((A B) (C D));");
    score(t);
    xdovodu_stat = 1;
    EXPECT_EQ(failure([] { chars_fit_sum(); }),
              "Sorry, cannot calculate fit with extended implied weighting ");
    xdovodu_stat = 0;
    actlandnc = 1;
    EXPECT_EQ(failure([] { chars_fit_sum(); }),
              "Sorry, cannot calculate fit with active landmark characters ");
}

TEST_F(FitTotals, GroupsOfATreeAsBinaryCharacters) {
    discrete("1 4\nA 0\nB 0\nC 0\nD 0\n;");
    test::tree_vec t = tree("((A B) (C D));");
    char* mark = ram_low_mark();
    tree_groups_as_chars(t.data(), nullptr);
    ASSERT_EQ(group_nchars, 2);
    EXPECT_EQ(group_words, 1);
    // Groups in increasing node order: {A B} first.
    const uint32_t first[] = {2, 2, 1, 1}, second[] = {1, 1, 2, 2};
    for (int taxon = 0; taxon < 4; ++taxon) {
        EXPECT_EQ(group_value(taxon, 0), first[taxon]) << taxon;
        EXPECT_EQ(group_value(taxon, 1), second[taxon]) << taxon;
        // The unused fields hold both values and never count a step.
        EXPECT_EQ(group_rows[taxon][0] >> 4, 0x0FFFFFFFu);
    }
    EXPECT_EQ(group_maxsteps, 2 + 2);  // min(2 outside + 1, 2 inside) each
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(dummy_charcodes[g].weight, 1u);
        EXPECT_EQ(dummy_charcodes[g].type, 1);
        EXPECT_EQ(dummy_charcodes[g].fit_flags[fit_flag_coded], 1);
        EXPECT_EQ(group_field_char[g], g);
    }
    ASSERT_NE(group_node_rows[nt + 1], nullptr);
    EXPECT_EQ(group_node_rows[nt - 1], nullptr);

    // B left out: {A B} holds one taxon, which is no group; only {C D} makes a character, and
    // B's fields stay 3.
    uint8_t exclude[4] = {0, 1, 0, 0};
    tree_groups_as_chars(t.data(), exclude);
    ASSERT_EQ(group_nchars, 1);
    EXPECT_EQ(group_value(0, 0), 1u);
    EXPECT_EQ(group_value(1, 0), 3u);
    EXPECT_EQ(group_value(2, 0), 2u);
    EXPECT_EQ(group_value(3, 0), 2u);
    EXPECT_EQ(group_maxsteps, 2);  // min(1 outside + 1, 2 inside)

    // The bush has no group.
    test::tree_vec bush = tree("(A B C D);");
    tree_groups_as_chars(bush.data(), nullptr);
    EXPECT_EQ(group_nchars, 0);
    EXPECT_EQ(group_words, 0);
    EXPECT_EQ(group_maxsteps, 0);
    ram_release_low(mark);
}

TEST_F(FitTotals, NodeWhoseTaxaAreAllLeftOutMakesNoGroup) {
    discrete("1 5\nA 0\nB 0\nC 0\nD 0\nE 0\n;");
    test::tree_vec t = tree("((A B) (C D) E);");
    char* mark = ram_low_mark();
    uint8_t exclude[5] = {1, 1, 0, 0, 0};
    tree_groups_as_chars(t.data(), exclude);
    ASSERT_EQ(group_nchars, 1);
    const uint32_t values[] = {3, 3, 2, 2, 1};
    for (int taxon = 0; taxon < 5; ++taxon) EXPECT_EQ(group_value(taxon, 0), values[taxon]);
    EXPECT_EQ(group_maxsteps, 2);  // min(1 outside + 1, 2 inside)
    ram_release_low(mark);
}

TEST_F(FitTotals, GroupsOfAPectinateTreeWithAnAbsentTaxon) {
    discrete("1 7\nA 0\nB 0\nC 0\nD 0\nE 0\nF 0\nG 0\n;");
    test::tree_vec t = tree("(A (B (C (D (E F)))));");  // G absent
    char* mark = ram_low_mark();
    tree_groups_as_chars(t.data(), nullptr);
    ASSERT_EQ(group_nchars, 4);
    // Groups of 5, 4, 3 and 2 of the 6 taxa present: min(outside + 1, inside).
    EXPECT_EQ(group_maxsteps, 2 + 3 + 3 + 2);
    int inside[4] = {};
    for (int g = 0; g < 4; ++g) {
        for (int taxon = 0; taxon < 6; ++taxon) inside[g] += group_value(taxon, g) == 2;
        EXPECT_EQ(group_value(6, g), 3u);
        EXPECT_EQ(group_value(0, g), 1u);
        EXPECT_EQ(group_value(5, g), 2u);
    }
    std::sort(inside, inside + 4);
    EXPECT_EQ(inside[0], 2);
    EXPECT_EQ(inside[3], 5);
    ram_release_low(mark);
}

}  // namespace
