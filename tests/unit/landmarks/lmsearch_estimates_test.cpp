// The landmark estimates of a clip: the divided tree measured by iterating its inner node to
// the Fermat point of its neighbours, the estimate of putting a terminal back (a Fermat star
// less the branch it splits), the tolerance margin taken off, a margin of 100 percent that
// switches estimating off, and the restoring of working positions.
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <random>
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

// The swappers drop a move unestimated when the floor of its estimate already lies beyond the
// bound, which keeps the search's results only if the floor never exceeds the estimate: every
// destination of every rerooting of random clips of random trees, three 2-D points (one with
// missing terminals), under equal weights with margins 0 and 0.2 and under implied weighting.
TEST(LmEstimateFloor, NeverAboveTheEstimate) {
    const int n = 12, nodes = 2 * n - 1, root = n, points = 3;
    struct kept_globals {
        int32_t *lef_ = lef, *rig_ = rig, *sis_ = sis, *tree_ = engine_tree;
        char_code_rec* charcodes_ = charcodes;
        land_point_rec* landlist_ = landlist;
        int32_t* schgnumrecs_ = schgnumrecs;
        double *div_ = homoinddiv, *new_ = homoindnew, marg_ = plandsch_errmarg, konk_ = konk;
        int ntax_ = ntax, hinod_ = hinod, actlandnc_ = actlandnc, totpoints_ = totpoints;
        unsigned char dovodu_ = dovodu, xiw_ = xdovodu_stat;
        ~kept_globals() {
            lef = lef_, rig = rig_, sis = sis_, engine_tree = tree_;
            charcodes = charcodes_, landlist = landlist_, schgnumrecs = schgnumrecs_;
            homoinddiv = div_, homoindnew = new_, plandsch_errmarg = marg_, konk = konk_;
            ntax = ntax_, hinod = hinod_, actlandnc = actlandnc_, totpoints = totpoints_;
            dovodu = dovodu_, xdovodu_stat = xiw_;
        }
    } kept;
    std::vector<int32_t> al(nodes), ar(nodes), as(nodes), anc(nodes);
    std::vector<char_code_rec> chars(1);
    chars[0].weight = 2;
    std::vector<int32_t> counts{points};
    std::vector<double> div(1), now(1);
    std::vector<std::array<double, 3>> work(static_cast<size_t>(points * nodes));
    std::vector<std::array<double, 3>> stored(static_cast<size_t>(points * (nodes - n)));
    std::vector<land_point_rec> recs(points);
    ntax = n, hinod = nodes, actlandnc = 1, totpoints = points;
    lef = al.data(), rig = ar.data(), sis = as.data(), engine_tree = anc.data();
    charcodes = chars.data(), landlist = recs.data(), schgnumrecs = counts.data();
    homoinddiv = div.data(), homoindnew = now.data();
    xdovodu_stat = 0;
    konk = 3;
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> coord(-50, 50);
    auto pick = [&rng](const std::vector<int>& v) { return v[rng() % v.size()]; };
    auto below = [&](int v) {
        std::vector<int> out{v};
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] >= n) out.push_back(lef[out[i]]), out.push_back(rig[out[i]]);
        return out;
    };
    long compared = 0, positive = 0;
    for (int round = 0; round < 60; ++round) {
        std::fill(anc.begin(), anc.end(), 0);
        anc[0] = anc[n + 1] = root;
        anc[1] = anc[2] = n + 1;
        anc[root] = nodes;
        for (int t = 3; t < n; ++t) {
            std::vector<int> branches;
            for (int v = 1; v < nodes; ++v)
                if (v != root && anc[v] != 0 && (v < t || (v > n && v < n + t - 1)))
                    branches.push_back(v);
            const int b = pick(branches), u = n + t - 1;
            anc[u] = anc[b], anc[b] = u, anc[t] = u;
        }
        std::fill(al.begin(), al.end(), -1);
        for (int v = 0; v < nodes; ++v) {
            if (v == root) continue;
            const int p = anc[v];
            if (al[p] < 0) {
                al[p] = v;
            } else {
                ar[p] = v, as[v] = al[p], as[al[p]] = v;
            }
        }
        for (int k = 0; k < points; ++k) {
            land_point_rec& r = recs[k];
            r = land_point_rec{};
            r.dims = 2, r.maxdist = 100, r.factor = 1.5, r.userwt = 1, r.iwweight = 1;
            r.divscore = 10 + 20 * k;
            r.workpos = reinterpret_cast<double(*)[3]>(work[static_cast<size_t>(k * nodes)].data());
            r.storedpos =
                reinterpret_cast<double(*)[3]>(stored[static_cast<size_t>(k * (nodes - n))].data());
            for (int v = 0; v < nodes; ++v) {
                double* w = r.workpos[v];
                w[0] = coord(rng), w[1] = coord(rng), w[2] = 0;
                // The third point lacks some terminals.
                if (k == 2 && v < n && v % 3 == 1) w[0] = w[1] = LM_MISSING;
                if (v >= n) std::copy(w, w + 3, r.storedpos[v - n]);
            }
        }
        std::vector<int> clips;
        for (int v = 1; v < nodes; ++v)
            if (v != root && anc[v] != root) clips.push_back(v);
        const int x = pick(clips);
        clip_node(x);
        std::vector<int> reroots{x};
        if (x >= n) {
            reroots = {lef[x]};
            for (int v : below(x))
                if (v != x && anc[v] != x) reroots.push_back(v);
        }
        std::vector<int> dests{0};
        for (int v : below(rig[root])) dests.push_back(v);
        for (int mode = 0; mode < 3; ++mode) {
            dovodu = mode == 2;
            plandsch_errmarg = mode == 1 ? 0.2 : 0;
            for (int r : reroots)
                for (int d : dests) {
                    double floor = -1;
                    ASSERT_TRUE(lm_move_estimate_floor(anc.data(), x, r, d, floor));
                    const double e = lm_move_estimate(anc.data(), x, r, d);
                    lm_copy_node_positions(x, anc[x]);
                    ASSERT_LE(floor, e + 1e-9 * (1 + std::fabs(e)))
                        << "round " << round << " mode " << mode << ": " << x << "(" << r
                        << ") -> " << d;
                    ++compared;
                    if (floor > 0) ++positive;
                }
        }
    }
    EXPECT_GT(compared, 5000);
    // The floor must also bite, or it saves nothing.
    EXPECT_GT(positive, compared / 4);
}

TEST_F(LmEstimates, FullMarginSwitchesEstimatingOff) {
    plandsch_errmarg = 1;
    auto before = work_;
    EXPECT_EQ(lm_clip_estimate(tree_.data(), 3, 2), 0.5);
    EXPECT_EQ(lm_move_estimate(tree_.data(), 3, 3, 1), 0.0);
    EXPECT_EQ(work_, before);
}

// Putting the terminal 3 back (its carried parent 6, the union node, at U; node 5 at (2, 1)):
// a missing point contributes nothing, or only the branch to the far end when the
// destination lacks it; on the branch of node 0 the star joins node 0, 3 and the union node
// (which is also the far end q of 3's branch), less that branch measured to the star's point:
// the branch from node 0 to the star's point remains.
TEST_F(LmEstimates, TerminalPutBackWithMissingPointsAndOnNodeZero) {
    const double U[3] = {2, 4, 0}, five[3] = {2, 1, 0};
    struct row {
        const char* what;
        int missing;  // the terminal whose point is missing (-1 none)
        int d;
    } rows[] = {{"the clipped terminal lacks the point", 3, 2},
                {"the destination lacks it", 2, 2},
                {"onto the branch of node 0", -1, 0}};
    for (const row& c : rows) {
        SetUp();
        work_[5] = {five[0], five[1], 0}, work_[6] = {U[0], U[1], 0};
        if (c.missing >= 0) work_[static_cast<size_t>(c.missing)][0] = LM_MISSING;
        fermat_scale = 10;
        double want = 0;
        if (c.missing == 2) want = d2(at(3), five);
        if (c.d == 0) {
            double f[3] = {0, 0, 0};
            fermat_point_2d(f, {0, 0, 0}, {6, 3, 0}, {U[0], U[1], 0});
            ASSERT_GT(std::fabs(d2(at(3), f) - d2(at(3), U)), 0.1);  // the order shows
            want = d2(f, at(0)) + d2(f, at(3)) - d2(at(3), f);
        }
        EXPECT_NEAR(lm_move_estimate(tree_.data(), 3, 3, c.d), want, 1e-9) << c.what;
        TearDown();
    }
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
