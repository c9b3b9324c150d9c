// Exact rescoring of candidate moves on a packed landmark search, against the engine's
// whole-tree score of the moved tree; the best kept, the worse dropped, a tie stored as the
// best; the increase and decrease totals of an exact rescoring; and the working positions of a
// growing Wagner tree (the first internal node at the Fermat point of the first three taxa,
// the refinement settling every node at the Fermat point of its neighbours, and running no
// pass under a pass limit of 2).
#include "../engine/packed_score_support.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "test_support.h"
#include "weights/onclip_diff.h"
#include <cstring>

namespace zem::test {
namespace {

std::string lm_data(const std::string& name) { return test::repo_dir() + "/tests/data/" + name; }

class LmRescore : public PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        bool ok;
        std::string out = run_commands("proc " + lm_data("lm_apes12.dat") + ";", &ok);
        ASSERT_TRUE(ok) << out;
        std::mt19937 rng(7);
        tree_ = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        tree_ = packed(tree_);
        saved_errmarg_ = plandsch_errmarg;
        plandsch_errmarg = 0;
        lm_errmon_reset();
    }
    void TearDown() override {
        plandsch_errmarg = saved_errmarg_;
        ganc = nullptr;
        PackedScoreBase::TearDown();
    }
    // The working tree's arrays for tree_.
    void work() {
        engine_tree = tree_.data();
        anc_to_lrs(tree_.data());
    }
    // The working tree with the clade of c clipped: its parent q leaves, q's other child takes
    // q's place.
    tree_vec clipped(int c) {
        tree_vec m = tree_;
        const int q = tree_[c];
        m[sis[c]] = tree_[q];
        return m;
    }
    // The clade of c (q travelling with it) joined into the branch above d, scored whole.
    double moved_score(const tree_vec& cut, int c, int d) {
        tree_vec m = cut;
        const int q = tree_[c];
        m[q] = m[d];
        m[d] = q;
        double v = tree_score(m.data(), 1);
        work();
        return v;
    }
    tree_vec tree_;
    double saved_errmarg_ = 0;
};

// A terminal clade and an internal one, each tried on branches away from its place.
TEST_F(LmRescore, ExactRescoringEqualsTheMovedTreeScoredWhole) {
    work();
    tree_score(tree_.data(), 1);
    int inner = -1;
    for (int v = ntax + 1; v < hinod && inner < 0; ++v)
        if (tree_[v] != ntax && lef[v] >= ntax && tree_[lef[v]] != ntax) inner = lef[v];
    ASSERT_GE(inner, 0);
    for (int c : {3, inner}) {
        SCOPED_TRACE(c);
        const int q = tree_[c];
        tree_vec cut = clipped(c);
        std::vector<int> dests;
        for (int d = 1; d < hinod && dests.size() < 4; ++d) {
            if (d == ntax || d == c || d == q || d == sis[c] || d == sis[q]) continue;
            bool below = false;
            for (int a = d; a != ntax && a > 0; a = tree_[a]) below = below || a == c;
            if (!below) dests.push_back(d);
        }
        std::vector<double> want;
        for (int d : dests) want.push_back(moved_score(cut, c, d));
        ensure_saved_moves(hinod);
        for (size_t i = 0; i < dests.size(); ++i) {
            gooddest[i] = saved_move_rec{};
            gooddest[i].destination = dests[i];
            gooddest[i].aux[0] = want[i];
        }
        saved_move_rec* best = nullptr;
        int best_dest = -1;
        const double low = *std::min_element(want.begin(), want.end());
        double got = lm_rescore_candidates(cut.data(), gooddest + dests.size(), &best, c, c,
                                           &best_dest, 0, 1e9);
        EXPECT_NEAR(got, low, 1e-9 * low);
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best_dest, best->destination);
        for (size_t i = 0; i < dests.size(); ++i) {
            SCOPED_TRACE(dests[i]);
            if (gooddest[i].destination < 0) {
                EXPECT_GT(want[i], low + 1e-9);
            } else {
                EXPECT_NEAR(gooddest[i].score, want[i], 1e-9 * want[i]);
            }
        }
        // The estimates equal the exact values: no error recorded above 0 percent.
        EXPECT_EQ(lm_errmon_report(0, 3), 0);
        // Every candidate worse than the best passed in: all dropped, none returned.
        for (size_t i = 0; i < dests.size(); ++i)
            gooddest[i].destination = dests[i], gooddest[i].score = 0;
        best = nullptr;
        got = lm_rescore_candidates(cut.data(), gooddest + dests.size(), &best, c, c, &best_dest,
                                    0, low / 2);
        EXPECT_EQ(got, low / 2);
        EXPECT_EQ(best, nullptr);
        for (size_t i = 0; i < dests.size(); ++i) EXPECT_EQ(gooddest[i].destination, -1);
        // Within 1e-9 of the best passed in: stored as that best, not taken as better.
        gooddest[0].destination = dests[0], gooddest[0].score = 0;
        got = lm_rescore_candidates(cut.data(), gooddest + 1, &best, c, c, &best_dest, 0,
                                    want[0] + 5e-10);
        EXPECT_EQ(best, nullptr);
        EXPECT_EQ(gooddest[0].score, want[0] + 5e-10);
        EXPECT_EQ(gooddest[0].destination, dests[0]);
    }
}

// The change totals of an exact rescoring: without implied weighting the summed point
// differences between the moved tree and the working tree.
TEST_F(LmRescore, ChangeTotalsOfAnExactRescoring) {
    work();
    const double whole = tree_score(tree_.data(), 1);
    int d = 1;
    while (d == 3 || d == tree_[3] || d == sis[3] || d == sis[tree_[3]]) ++d;
    tree_vec cut = clipped(3);
    const double want = moved_score(cut, 3, d);
    tree_score(tree_.data(), 1);
    ganc = cut.data();
    const double moved = lm_search_score_subtree(3, d, 3, 0);
    EXPECT_NEAR(moved, want, 1e-9 * want);
    saved_move_rec rec{};
    lm_score_change_totals(&rec);
    EXPECT_NEAR(rec.land_up - rec.land_dn, moved - whole, 1e-9 * whole);
    EXPECT_GE(rec.land_up, 0);
    EXPECT_GE(rec.land_dn, 0);
}

TEST_F(LmRescore, WagnerPositionsSettleAtFermatPoints) {
    work();
    tree_score(tree_.data(), 1);
    lm_wagner_add_fermat(0, 1, 2);
    for (int i = 0; i < totpoints; ++i) {
        const land_point_rec& r = landlist[i];
        EXPECT_EQ(std::memcmp(r.workpos[ntax], r.workpos[0], sizeof(double[3])), 0);
        if (r.maxdist == 0) continue;
        double f[3] = {r.workpos[ntax + 1][0], r.workpos[ntax + 1][1], 0};
        fermat_scale = r.maxdist;
        fermat_point_2d(f, {r.workpos[0][0], r.workpos[0][1], 0},
                        {r.workpos[1][0], r.workpos[1][1], 0}, {r.workpos[2][0], r.workpos[2][1], 0});
        EXPECT_EQ(f[0], r.workpos[ntax + 1][0]);
        EXPECT_EQ(f[1], r.workpos[ntax + 1][1]);
    }
    // A pass limit of 2 leaves no pass to run: nothing moves.
    const int saved_maxiters = maxiters;
    maxiters = 2;
    const std::vector<double> before(&landlist[1].workpos[0][0], &landlist[1].workpos[hinod][0]);
    lm_refine_htus_fermat(tree_.data());
    maxiters = saved_maxiters;
    EXPECT_EQ(std::vector<double>(&landlist[1].workpos[0][0], &landlist[1].workpos[hinod][0]),
              before);
    // On the whole tree: after the refinement no internal node gains by a further move.
    landlist[0].userwt = 0;
    const std::vector<double> kept(&landlist[0].workpos[0][0], &landlist[0].workpos[hinod][0]);
    lm_refine_htus_fermat(tree_.data());
    EXPECT_EQ(std::vector<double>(&landlist[0].workpos[0][0], &landlist[0].workpos[hinod][0]),
              kept);
    for (int i = 1; i < totpoints; ++i) {
        land_point_rec& r = landlist[i];
        if (r.maxdist == 0) continue;
        fermat_scale = r.maxdist;
        for (int v = ntax + 1; v < hinod; ++v) {
            int up = tree_[v] == ntax ? 0 : tree_[v];
            double f[3] = {r.workpos[v][0], r.workpos[v][1], 0};
            fermat_point_2d(f, {r.workpos[lef[v]][0], r.workpos[lef[v]][1], 0},
                            {r.workpos[rig[v]][0], r.workpos[rig[v]][1], 0},
                            {r.workpos[up][0], r.workpos[up][1], 0});
            EXPECT_NEAR(f[0], r.workpos[v][0], 1e-4) << i << " " << v;
            EXPECT_NEAR(f[1], r.workpos[v][1], 1e-4) << i << " " << v;
        }
    }
}

}  // namespace
}  // namespace zem::test
