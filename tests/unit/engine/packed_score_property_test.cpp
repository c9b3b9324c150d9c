// The packed engine against full optimization. Plan: every matrix of tests/oracle (nonadditive
// at three cell widths, additive, step matrices, state trees, asymmetric costs with restricted
// roots, continuous, continuous mixed with discrete and inactive characters), under equal
// weights (also on 64-bit words), weight classes, individual weights, implied weighting (k = 3
// and k = 7.5) and extended implied weighting (weighting sets by size and by codon position,
// constant-weight characters, concavities of their own, the missing-entry model, a user
// weighting function), each with random binary trees of the active taxa: tree_score on the
// packed data in modes 1, 2 and 3 equals full_tree_score on the unpacked data; steps exactly,
// fits and continuous lengths to 1e-9. Two further cases take taxa out and move the outgroup, so
// that packed numbering differs from the data set's.
#include "packed_score_support.h"
#include <cmath>
#include <tuple>

using namespace zem;

namespace {

struct scheme {
    const char* name;
    test::weighting w;
    double k;
    int bits64;                   // the 64-bit word option of searches
    const char* xvodu = nullptr;  // extended implied weighting: the settings made
};

const scheme schemes[] = {
    {"equal", test::weighting::equal, 0, 0},
    {"equal64", test::weighting::equal, 0, 2},
    {"classes", test::weighting::classes, 0, 0},
    {"individual", test::weighting::individual, 0, 0},
    {"implied3", test::weighting::implied, 3, 0},
    {"implied7_5", test::weighting::implied, 7.5, 0},
    // Extended implied weighting: sets of three with two constant-weight characters; sets by
    // codon position; sets of two with concavities of their own and characters outside sets
    // at the reference one; the missing-entry model.
    {"xiw_sets", test::weighting::implied, 3, 0, "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;"},
    {"xiw_codon", test::weighting::implied, 7.5, 0, "xvodu =; xvodu ] / 12:3; xvodu / 0 1 4;"},
    {"xiw_concavities", test::weighting::implied, 3, 0,
     "xvodu =; xvodu [ . = 2; xvodu ( 0.3 / 6; xvodu / 1 x 0.5 5;"},
    {"xiw_missing", test::weighting::implied, 3, 0,
     "xvodu =; xvodu [ . = 4; xvodu / 1 x 1 2; xvodu ( * 0.5 < 5 / 3;"},
};

// A user weighting function under extended implied weighting: discrete characters only (the
// function is refused with step matrices and continuous characters).
const scheme user_schemes[] = {
    {"xiw_user", test::weighting::implied, 3, 0,
     "vodu [ 3 2 2 1 1 1 0.5 0.5; xvodu =; xvodu [ . = 3; xvodu / 1 1 6;"},
};

const char* const discrete_matrices[] = {
    "asher_nonadditive", "asher_wide_cells", "zilla_nonadditive", "asher_additive", "dikow_cstree",
};

const char* const matrices[] = {
    "asher_nonadditive", "asher_wide_cells", "zilla_nonadditive",
    "asher_additive",    "oleary_sankoff",   "dikow_cstree",
    "continuous",        "dikow_asymmetric", "mixed_continuous",
};

bool has_continuous() {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && charcodes[c].continuous) return true;
    return false;
}

class PackedScores : public test::PackedScoreBase,
                     public ::testing::WithParamInterface<std::tuple<const char*, scheme>> {
protected:
    // Scores `count` random trees both ways and compares them.
    void compare(int count, unsigned seed) {
        const scheme& s = std::get<1>(GetParam());
        std::mt19937 rng(seed);
        std::vector<test::tree_vec> trees;
        for (int i = 0; i < count; ++i) trees.push_back(random_tree(rng));
        std::vector<double> full = full_scores(trees);
        use_alt_bit_searches = s.bits64;
        const bool exact = s.k == 0 && !has_continuous();
        ASSERT_EQ(pack_for_search(), "");
        check_scheme(s);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("tree " + std::to_string(i));
            test::tree_vec p = packed(trees[static_cast<size_t>(i)]);
            for (int mode = 1; mode <= 3; ++mode) {
                SCOPED_TRACE("mode " + std::to_string(mode));
                double score = tree_score(p.data(), mode);
                if (exact)
                    EXPECT_EQ(score, full[static_cast<size_t>(i)]);
                else
                    EXPECT_NEAR(score, full[static_cast<size_t>(i)], 1e-9);
            }
        }
    }
    // The packer chose the layout the scheme is meant to exercise.
    static void check_scheme(const scheme& s) {
        if (s.xvodu) {
            EXPECT_GT(xdovodu_numpacksets, 0);
            EXPECT_EQ(unpacked_ins_cost_fixed_fn, unpacked_ins_cost_xiw_fixed);
        }
        if (!nc8) return;  // no packed words: the weights are the slots' own
        EXPECT_EQ(uniform_weights, s.w == test::weighting::equal ? 1 : 0);
        if (s.w == test::weighting::individual || s.w == test::weighting::implied) {
            EXPECT_EQ(store_individual_weights, 1);
        }
        if (s.w == test::weighting::classes) {
            EXPECT_EQ(store_individual_weights, 0);
        }
    }
};

// The settings of extended implied weighting of the scheme, when it has them.
void extended_weighting(const scheme& s) {
    if (!s.xvodu) return;
    bool ok;
    std::string printed = test::run_commands(s.xvodu, &ok);
    EXPECT_TRUE(ok && xdovodu_stat) << printed;
}

TEST_P(PackedScores, RandomTreesScoreAsByFullOptimization) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    extended_weighting(s);
    compare(6, 17);
}

TEST_P(PackedScores, InactiveTaxaAndAnotherOutgroup) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    extended_weighting(s);
    taxact[1] = 0;
    taxact[nt - 2] = 0;
    outgroup = 3;
    set_anc_states_outgroup();
    changed();
    compare(3, 5);
    taxact[1] = taxact[nt - 2] = 1;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<const char*, scheme>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Oracle, PackedScores,
                         ::testing::Combine(::testing::ValuesIn(matrices),
                                            ::testing::ValuesIn(schemes)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(UserFunction, PackedScores,
                         ::testing::Combine(::testing::ValuesIn(discrete_matrices),
                                            ::testing::ValuesIn(user_schemes)),
                         case_name);

}  // namespace
