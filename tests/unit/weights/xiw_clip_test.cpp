// The clip routines and the fusing fit of extended implied weighting. Plan: the fit of a tree
// from its fusing step arrays (the root's arrays filled by the fusing down-pass) equals its
// score by full optimization, on every kind of character, under implied and extended implied
// weighting; a clip that removes no step changes no counter or set fit yet resets every stamp
// and the generation count; the members of a set without homoplasy get the share 0; and
// without suboptimal trees every move's relative fit difference is 0.
#include "engine/packed_score_support.h"
#include "search/schsup/search_frame.h"
#include "weights/xiw_sets.h"
#include <tuple>

using namespace zem;

namespace {

constexpr const char* xiw_settings = "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 1 4; xvodu ( 0.5 / 6;";

class XiwClip : public test::PackedScoreBase {
protected:
    // Reads the matrix under implied weighting (and the settings of extended implied
    // weighting when given), scores a random tree by full optimization (into full when given)
    // and packs the data; the tree in packed numbering.
    test::tree_vec prepare_tree(const char* matrix, const char* xvodu, unsigned seed,
                                double* full = nullptr) {
        EXPECT_EQ(read_oracle(matrix, 3), "");
        if (xvodu) {
            bool ok;
            std::string printed = test::run_commands(xvodu, &ok);
            EXPECT_TRUE(ok && xdovodu_stat) << printed;
        }
        std::mt19937 rng(seed);
        test::tree_vec t = random_tree(rng);
        if (full) {
            std::vector<test::tree_vec> one{t};
            *full = full_scores(one)[0];
        }
        EXPECT_EQ(pack_for_search(), "");
        return packed(t);
    }
};

class FuseStepsFit : public XiwClip,
                     public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(FuseStepsFit, RootArraysGiveTheTreeFit) {
    const auto& [matrix, extended] = GetParam();
    double full = 0;
    test::tree_vec t = prepare_tree(matrix, extended ? xiw_settings : nullptr, 23, &full);
    if (extended) {
        ASSERT_GT(xdovodu_numpacksets, 0);
    }
    ASSERT_NE(fuse_indsteps_a, nullptr);
    fuse_indsteps = fuse_indsteps_a;
    contfuse_indsteps = contfuse_indsteps_a;
    contfuse_steps = contfuse_steps_a;
    fuse_steps = fuse_steps_a;
    for (int v = 0; v < hinod; ++v) {
        std::fill_n(fuse_indsteps[v], totnc, 0);
        if (num_cont) std::fill_n(contfuse_indsteps[v], num_cont, 0);
    }
    anc_to_lrs(t.data());
    const int n = make_nodlist(nodlist);
    for (int i = n - 1; i >= 0; --i) {
        if (nc8) downpass_node_fuse(nodlist[i]);
        if (have_unpacked) downpass_node_unpacked_fuse(nodlist[i]);
    }
    EXPECT_NEAR(fuse_steps_fit(), full, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, FuseStepsFit,
    ::testing::Combine(::testing::Values("asher_nonadditive", "asher_additive", "oleary_sankoff",
                                         "dikow_cstree", "dikow_asymmetric", "mixed_continuous"),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)) +
               (std::get<1>(info.param) ? "_extended" : "_implied");
    });

TEST_F(XiwClip, AClipWithoutStepsChangesNothingButTheStamps) {
    test::tree_vec t = prepare_tree("asher_nonadditive", xiw_settings, 5);
    tree_score_final(t.data());
    std::vector<int32_t> steps;
    for (int s = 0; s < totnc; ++s) steps.push_back(indcc[s].steps);
    std::vector<double> fits;
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        fits.push_back(xdovodu_setlist[s].fit);
        xdovodu_setlist[s].stamp = 7;
    }
    xdovodu_updated = 7;
    // A node's own sets against themselves share a state in every field.
    clip_set_words = branch_set_words = pem[ntax + 1].set[0];
    ASSERT_EQ(have_unpacked, 0);
    clip_steps_xiw();
    EXPECT_EQ(eval_cost, 0.0);
    EXPECT_EQ(xdovodu_rfd_setdiff, 0.0);
    EXPECT_EQ(xdovodu_updated, 0u);
    for (int s = 0; s < totnc; ++s) EXPECT_EQ(indcc[s].steps, steps[static_cast<size_t>(s)]);
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        const weight_set_rec& set = xdovodu_setlist[s];
        EXPECT_EQ(set.fit, fits[static_cast<size_t>(s)]);
        EXPECT_EQ(set.stamp, 0u);
        EXPECT_EQ(set.work_h, set.h);
        EXPECT_EQ(set.work_fit, set.fit);
    }
}

TEST_F(XiwClip, MembersOfASetWithoutHomoplasyGetNoShare) {
    test::tree_vec t = prepare_tree("asher_nonadditive", xiw_settings, 9);
    tree_score_final(t.data());
    // Set 0 loses its homoplasy; the other sets keep theirs.
    const int offset = get_steps_offset();
    int members = 0;
    for (int s = 0; s < totnc; ++s)
        if (xiw_member(indcc[s].set_code) && xiw_set_of(indcc[s].set_code) == 0) {
            indcc[s].steps = offset;
            xdovodu_basfit[s] = -1;
            ++members;
        }
    ASSERT_GT(members, 0);
    xiw_set_fit();
    EXPECT_EQ(xdovodu_setlist[0].clip_h, 0.0);
    double others = 0;
    for (int s = 0; s < totnc; ++s) {
        if (!xiw_member(indcc[s].set_code) || !indcc[s].min_steps) continue;
        if (xiw_set_of(indcc[s].set_code) == 0) {
            EXPECT_EQ(xdovodu_basfit[s], 0.0) << "slot " << s;
        } else {
            others += xdovodu_basfit[s];
        }
    }
    // The shares of every other set add up to its fit.
    double fits = 0;
    for (int s = 1; s < xdovodu_numpacksets; ++s) fits += xdovodu_setlist[s].clip_fit;
    EXPECT_NEAR(others, fits, 1e-9);
    EXPECT_GT(fits, 0);
}

TEST_F(XiwClip, NoSuboptimalTreesNoRelativeFitDifference) {
    test::tree_vec t = prepare_tree("asher_nonadditive", xiw_settings, 3);
    tree_score_final(t.data());
    suboptimal = 0;
    relative_suboptimal = 0.5;
    set_current_tree(t.data());
    clip_set_words = pem[1].set[0];
    for (int d = 2; d < hinod; ++d) {
        if (d != ntax) {
            EXPECT_EQ(relative_fit_difference(1, d), 0.0) << d;
        }
    }
    relative_suboptimal = 0;
}

}  // namespace
