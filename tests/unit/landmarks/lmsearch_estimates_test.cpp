// The landmark estimates of a clip: the divided tree measured by iterating its inner node to
// the Fermat point of its neighbours, the estimate of putting a terminal back (a Fermat star
// less the branch it splits), the tolerance margin taken off, a margin of 100 percent that
// switches estimating off, and the restoring of working positions.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <vector>

namespace zem {
namespace {

double d2(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Four terminals, root 4: (0,(1,(2,3))) on nodes 5 and 6, with terminal 3 clipped (its
// parent 6 travels with it), so that node 5 holds 1 and 2. One 2-D point.
class LmEstimates : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ptrs_ = {lef, rig, sis};
        saved_ = {charcodes, landlist, schgnumrecs, homoinddiv, homoindnew, ischgd_space};
        saved_ints_ = {ntax, hinod, actlandnc, totpoints, dovodu};
        saved_marg_ = plandsch_errmarg;
        ntax = 4, hinod = 7, actlandnc = 1, totpoints = 1, dovodu = 0;
        l_.assign(7, -1), r_.assign(7, -1), s_.assign(7, -1);
        lef = l_.data(), rig = r_.data(), sis = s_.data();
        kids(4, 0, 5), kids(5, 1, 2), kids(6, 3, 3);
        lef[6] = 3, rig[6] = -1, sis[3] = -1;
        tree_ = {4, 5, 5, 6, 7, 4, 5};
        const double at[4][2] = {{0, 0}, {4, 0}, {2, 3}, {6, 3}};
        work_.assign(7, {0, 0, 0});
        stored_.assign(3, {2, 1, 0});
        for (int t = 0; t < 4; ++t) work_[t] = {at[t][0], at[t][1], 0};
        rec_ = land_point_rec{};
        rec_.dims = 2, rec_.maxdist = 10, rec_.factor = 1, rec_.userwt = 1;
        rec_.workpos = reinterpret_cast<double(*)[3]>(work_.data());
        rec_.storedpos = reinterpret_cast<double(*)[3]>(stored_.data());
        chars_.assign(1, char_code_rec{});
        chars_[0].weight = 1;
        counts_ = {1};
        div_ = {0}, now_ = {0};
        marks_.assign(7, 0);
        charcodes = chars_.data(), landlist = &rec_, schgnumrecs = counts_.data();
        homoinddiv = div_.data(), homoindnew = now_.data(), ischgd_space = marks_.data();
        plandsch_errmarg = 0;
    }
    void TearDown() override {
        lef = saved_ptrs_[0], rig = saved_ptrs_[1], sis = saved_ptrs_[2];
        charcodes = static_cast<char_code_rec*>(saved_[0]);
        landlist = static_cast<land_point_rec*>(saved_[1]);
        schgnumrecs = static_cast<int32_t*>(saved_[2]);
        homoinddiv = static_cast<double*>(saved_[3]);
        homoindnew = static_cast<double*>(saved_[4]);
        ischgd_space = static_cast<uint8_t*>(saved_[5]);
        ntax = saved_ints_[0], hinod = saved_ints_[1], actlandnc = saved_ints_[2];
        totpoints = saved_ints_[3], dovodu = static_cast<unsigned char>(saved_ints_[4]);
        plandsch_errmarg = saved_marg_;
    }
    void kids(int n, int a, int b) { lef[n] = a, rig[n] = b, sis[a] = b, sis[b] = a; }
    const double* at(int n) { return work_[static_cast<size_t>(n)].data(); }
    // The Fermat point of three terminals and its distance sum.
    double fermat_sum(int a, int b, int c, double* f) {
        fermat_point_2d(f, {at(a)[0], at(a)[1], 0}, {at(b)[0], at(b)[1], 0},
                        {at(c)[0], at(c)[1], 0});
        return d2(f, at(a)) + d2(f, at(b)) + d2(f, at(c));
    }

    std::vector<int32_t> l_, r_, s_, tree_, counts_;
    std::vector<std::array<double, 3>> work_, stored_;
    land_point_rec rec_{};
    std::vector<char_code_rec> chars_;
    std::vector<double> div_, now_;
    std::vector<uint8_t> marks_;
    std::vector<int32_t*> saved_ptrs_;
    std::vector<void*> saved_;
    std::vector<int> saved_ints_;
    double saved_marg_ = 0;
};

TEST_F(LmEstimates, ClipMeasuresTheDividedTreeAndEstimatesTheOldPlace) {
    fermat_scale = 10;
    double f[3] = {0, 0, 0};
    double divided = fermat_sum(0, 1, 2, f);
    double e = lm_clip_estimate(tree_.data(), 3, 2);
    EXPECT_NEAR(rec_.divscore, divided, 1e-6);
    EXPECT_NEAR(div_[0], divided, 1e-6);
    EXPECT_NEAR(chars_[0].real_steps, divided, 1e-6);
    // Back on the branch of 2 (below node 5, now at f): the star of 3, 2 and f, less 2-f.
    double g[3] = {0, 0, 0};
    EXPECT_NEAR(work_[5][0], f[0], 1e-9);
    fermat_point_2d(g, {6, 3, 0}, {2, 3, 0}, {f[0], f[1], 0});
    double star = d2(g, at(3)) + d2(g, at(2)) + d2(g, f);
    EXPECT_NEAR(e, star - d2(at(2), f), 1e-6);
    EXPECT_NEAR(rec_.newscore, divided + e, 1e-6);
    EXPECT_NEAR(now_[0], divided + e, 1e-6);
    // The margin comes off a positive estimate; the union node holds the junction until the
    // stored positions are put back.
    plandsch_errmarg = 0.15;
    EXPECT_NEAR(lm_move_estimate(tree_.data(), 3, 3, 2), 0.85 * e, 1e-6);
    EXPECT_NEAR(work_[6][0], g[0], 1e-6);
    lm_copy_node_positions(3, 6);
    EXPECT_EQ(work_[6][0], 2.0);
    EXPECT_EQ(work_[6][1], 1.0);
}

TEST_F(LmEstimates, FullMarginSwitchesEstimatingOff) {
    plandsch_errmarg = 1;
    auto before = work_;
    EXPECT_EQ(lm_clip_estimate(tree_.data(), 3, 2), 0.5);
    EXPECT_EQ(lm_move_estimate(tree_.data(), 3, 3, 1), 0.0);
    EXPECT_EQ(work_, before);
}

TEST_F(LmEstimates, BoundsSplitIncreaseAndDecrease) {
    // Without implied weighting: a score rising from 3 to 4 with margin 0.2 gives 0.8 up.
    rec_.wholescore = 3, rec_.newscore = 4;
    plandsch_errmarg = 0.2;
    lm_score_bounds();
    EXPECT_NEAR(curlandup, 0.8, 1e-12);
    EXPECT_EQ(curlanddn, 0.0);
    rec_.newscore = 1;
    lm_score_bounds();
    EXPECT_EQ(curlandup, 0.0);
    EXPECT_NEAR(curlanddn, 2.0, 1e-12);
}

// Refinement on copies of the node arrays: the gain is the drop of the tree's length over the
// scratch positions, the working arrays and positions come back unchanged.
TEST_F(LmEstimates, RefinementGainsWhatTheScratchTreeLost) {
    std::vector<int32_t> bl(7), br(7), bs(7), ba(7), list(7), copy(14), dists(7);
    std::vector<uint8_t> marks(7);
    std::vector<std::array<double, 3>> scratch(7);
    landbuf_lef = bl.data(), landbuf_rig = br.data(), landbuf_sis = bs.data();
    landbuf_anc = ba.data(), second_guess_list = list.data();
    second_guess_copylist = copy.data(), second_guess_dists = dists.data();
    second_guess_ischgd = marks.data();
    xxpt = reinterpret_cast<double(*)[3]>(scratch.data());
    fermat_scale = 10;
    lm_clip_estimate(tree_.data(), 3, 2);
    lm_move_estimate(tree_.data(), 3, 3, 2);  // node 6 at the junction, node 5 where it was
    auto length = [&](auto pos) {
        auto d = [&](int a, int b) {
            return std::hypot(pos(a)[0] - pos(b)[0], pos(a)[1] - pos(b)[1]);
        };
        return d(2, 6) + d(3, 6) + d(6, 5) + d(1, 5) + d(0, 5);
    };
    double before = length([&](int n) { return work_[static_cast<size_t>(n)].data(); });
    int32_t* working = lef;
    int saved_iters = max_refermat_iters, saved_depth = max_refermat_depth;
    max_refermat_iters = 2, max_refermat_depth = 5;
    double gain = lm_rescore_move(tree_.data(), 3, 3, 2);
    double after = length([&](int n) { return scratch[static_cast<size_t>(n)].data(); });
    EXPECT_GT(gain, 0.0);
    EXPECT_NEAR(gain, before - after, 1e-9);
    EXPECT_EQ(lef, working);
    EXPECT_EQ(work_[6][0], 2.0);  // the stored position back
    max_refermat_iters = 0;
    EXPECT_EQ(lm_rescore_move(tree_.data(), 3, 3, 2), 0.0);
    max_refermat_iters = saved_iters, max_refermat_depth = saved_depth;
}

}  // namespace
}  // namespace zem
