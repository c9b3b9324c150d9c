// Scores on the group characters of a tree. Plan: a tree scored on its own groups gives 1; a
// worked case of the steps with the all-absent ancestor below the root; polytomies of four and
// more children (the level counts the field down-pass borrows); the data's own characters,
// field block and weighting untouched afterwards, also under implied weighting and after a
// refusal; no value when every group can take only its one step; the symmetric score of a tree
// with itself and with the pectinate maximum.
#include "engine/fullopt_support.h"
#include "engine/group_scores.h"
#include "weights/fit_totals.h"

using namespace zem;

namespace {

class GroupScores : public test::FullOptBase {
protected:
    void TearDown() override {
        isteomax = 0;
        FullOptBase::TearDown();
    }
};

TEST_F(GroupScores, OwnGroupsGiveOneAndStepsCountTheRoot) {
    discrete("3 6\nA 001\nB 011\nC 110\nD 100\nE 000\nF 111\n;");
    test::tree_vec t = tree("(A (B (C (D (E F)))));");
    test::tree_vec bush = tree("(A B C D E F);");
    test::tree_vec poly = tree("(A (B C D E F));");
    char* mark = ram_low_mark();
    tree_groups_as_chars(t.data(), nullptr);
    EXPECT_EQ(group_nchars, 4);
    EXPECT_DOUBLE_EQ(score_group_chars(t.data()), 1.0);
    EXPECT_DOUBLE_EQ(group_char_score_one(t.data()), 4.0);
    // On a bush every group takes its largest steps: min(inside, outside + 1).
    EXPECT_DOUBLE_EQ(group_char_score_one(bush.data()), group_maxsteps);
    EXPECT_DOUBLE_EQ(score_group_chars(bush.data()), 0.0);
    // A polytomy of five children runs through the level counts.
    double s = group_char_score_one(poly.data());
    EXPECT_GT(s, 4.0);
    EXPECT_LE(s, group_maxsteps);
    ram_release_low(mark);
    // A bush has no group at all: no value.
    tree_groups_as_chars(bush.data(), nullptr);
    EXPECT_EQ(score_group_chars(t.data()), -1.0);
    ram_release_low(mark);
}

TEST_F(GroupScores, DataFieldsAndWeightingComeBack) {
    discrete("4 6\nA 0010\nB 0111\nC 1100\nD 1001\nE 0000\nF 1110\n;");
    test::tree_vec t = tree("((A B) (C (D (E F))));");
    test::tree_vec u = tree("((A C) (B (D E F)));");
    double before = score(t);
    uint32_t** rows = bin_rows;
    char_code_rec* codes = charcodes;
    int chars = nc, words = bin_words2;
    char* mark = ram_low_mark();
    tree_groups_as_chars(t.data(), nullptr);
    double d = score_group_chars(u.data());
    EXPECT_GT(d, 0.0);
    EXPECT_LT(d, 1.0);
    ram_release_low(mark);
    EXPECT_EQ(bin_rows, rows);
    EXPECT_EQ(charcodes, codes);
    EXPECT_EQ(nc, chars);
    EXPECT_EQ(bin_words2, words);
    EXPECT_DOUBLE_EQ(full_tree_score(t.data()), before);
    // Under implied weighting the group steps are plain steps, and the weighting stays on.
    dovodu = 1;
    changed();
    prepare();
    mark = ram_low_mark();
    tree_groups_as_chars(t.data(), nullptr);
    EXPECT_DOUBLE_EQ(score_group_chars(u.data()), d);
    EXPECT_EQ(dovodu, 1);
    ram_release_low(mark);
}

TEST_F(GroupScores, SymmetricScores) {
    discrete("1 6\nA 0\nB 0\nC 1\nD 1\nE 0\nF 1\n;");
    test::tree_vec t = tree("(A (B (C (D (E F)))));");
    test::tree_vec u = tree("(A (C (B (E (D F)))));");
    test::tree_vec bush = tree("(A B C D E F);");
    EXPECT_DOUBLE_EQ(tree_pair_group_score(t.data(), t.data(), nullptr), 1.0);
    double tu = tree_pair_group_score(t.data(), u.data(), nullptr);
    EXPECT_DOUBLE_EQ(tree_pair_group_score(u.data(), t.data(), nullptr), tu);
    EXPECT_LT(tu, 1.0);
    EXPECT_DOUBLE_EQ(tree_pair_group_score(bush.data(), bush.data(), nullptr), -1.0);
    // With the pectinate maximum (6 taxa: 2 x (36 / 4 + 1) = 20) a bush is no longer at 0.
    EXPECT_DOUBLE_EQ(tree_pair_group_score(t.data(), bush.data(), nullptr), 0.0);
    isteomax = 1;
    double p = tree_pair_group_score(t.data(), bush.data(), nullptr);
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 1.0);
}

}  // namespace
