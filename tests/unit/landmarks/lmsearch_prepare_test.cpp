// The landmark side of a packed search against the scores outside searches: random trees of
// the landmark fixtures (2-D, 3-D, missing points and configurations, a second character of
// other dimensions), scored by full optimization and, packed, by the engine's whole-tree
// score; the search records' frames, factors, weights and minima; and the search-side point
// optimization run serially and on a worker's own buffers.
#include "../engine/packed_score_support.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "landmarks/search/pool.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"

namespace zem::test {
namespace {

std::string lm_fixture(const std::string& name) { return test::repo_dir() + "/tests/" + name; }

class LmSearchScores : public PackedScoreBase {
protected:
    void TearDown() override {
        run_commands("lmark termpoints; lmark noskip; lmark shake 0; lmark iterate;", &ok_);
        PackedScoreBase::TearDown();
        user_land_threads = saved_threads_;
        threads_to_use = 0;
    }
    // The whole-tree scores of the trees, packed with `threads` workers asked for (0 serial),
    // with the characters' landmark lengths and the configurations' totals after each.
    struct scored {
        std::vector<double> score, lengths, totals;
    };
    scored score_packed(const std::vector<tree_vec>& trees, int threads) {
        scored out;
        user_land_threads = threads;
        std::string m = pack_for_search();
        EXPECT_EQ(m, "");
        EXPECT_EQ(threads_are_up.load() != 0, threads > 0);
        for (const tree_vec& t : trees) {
            tree_vec p = packed(t);
            out.score.push_back(tree_score(p.data(), 1));
            for (int k = 0; k < actlandnc; ++k) {
                out.lengths.push_back(charcodes[landischar[k]].real_steps);
                out.totals.push_back(homoindwhole[k]);
            }
        }
        release_packing();
        EXPECT_FALSE(threads_are_up.load());
        user_land_threads = 0;
        return out;
    }
    int saved_threads_ = 0;
    void SetUp() override {
        PackedScoreBase::SetUp();
        saved_threads_ = user_land_threads;
        user_land_threads = 0;  // serial unless a case asks for workers
    }
    // Reads a fixture; "" when read.
    std::string load(const std::string& file, const std::string& extra = "") {
        std::string out = run_commands("proc " + lm_fixture(file) + ";", &ok_);
        if (ok_ && !extra.empty()) out = run_commands(extra, &ok_);
        return ok_ ? "" : out;
    }
    // Full scores of n random trees and the same trees' packed whole-tree scores.
    void compare(int n, unsigned seed, double tol) {
        std::mt19937 rng(seed);
        std::vector<tree_vec> trees;
        for (int i = 0; i < n; ++i) trees.push_back(random_tree(rng));
        std::vector<double> full = full_scores(trees);
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_GT(actlandnc, 0);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            tree_vec p = packed(trees[static_cast<size_t>(i)]);
            double s = tree_score(p.data(), 1);
            EXPECT_GT(full[static_cast<size_t>(i)], 0);
            EXPECT_NEAR(s, full[static_cast<size_t>(i)], tol * full[static_cast<size_t>(i)]);
        }
    }
    bool ok_ = true;
};

TEST_F(LmSearchScores, WholeTreeScoreEqualsTheScoreOutsideSearches) {
    struct fixture_case {
        const char* file;
        const char* settings;
    };
    for (const fixture_case& c : {
             fixture_case{"data/lm_apes12.dat", ""},
             fixture_case{"data/lm_macaques9.dat", ""},
             fixture_case{"cmd/landmarks/_lm2d.dat", ""},
             fixture_case{"cmd/landmarks/_lm2d.dat", "lmark wts =2 1/0;"},
             fixture_case{"data/lm_apes12.dat", "lmark notermpoints;"},
             fixture_case{"data/lm_apes12.dat", "lmark skip;"},
             fixture_case{"data/lm_apes12.dat", "lmark shake 3;"},
             fixture_case{"data/lm_apes12.dat", "lmark noiterate;"},
         }) {
        SCOPED_TRACE(std::string(c.file) + " " + c.settings);
        ASSERT_EQ(load(c.file, c.settings), "");
        compare(4, 11, 1e-9);
        release_packing();
    }
}

TEST_F(LmSearchScores, ImpliedWeightingScoreEqualsTheScoreOutsideSearches) {
    for (const char* file : {"data/lm_apes12.dat", "cmd/landmarks/_lm2d.dat"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(load(file), "");
        dovodu = 1;
        konk = 3;
        changed();
        compare(3, 5, 1e-9);
        release_packing();
        reset_weighting();
    }
}

// A negative user weight counts as 1.0 and the implied-weighting weight is a real quotient.
TEST_F(LmSearchScores, RecordsOverThePackedTaxa) {
    ASSERT_EQ(load("cmd/landmarks/_lm2d.dat", "lmark wts =0 1/0;"), "");
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_EQ(actlandnc, 2);
    EXPECT_EQ(totpoints, 3 + 2);
    EXPECT_EQ(schgnumrecs[0], 3);
    EXPECT_EQ(schgnumrecs[1], 2);
    EXPECT_EQ(landischar[1], 1);
    const land_point_rec& a = landlist[0];
    EXPECT_EQ(a.conf, 0);
    EXPECT_EQ(a.point, 0);
    EXPECT_EQ(a.userwt, 1.0);
    EXPECT_DOUBLE_EQ(a.iwweight, 1.0 / 3);
    // Delta lacks the second configuration: missing at its packed number.
    EXPECT_LT(landlist[3].pos[gotopack[3]][0], LM_MISSING_BELOW);
    EXPECT_EQ(landlist[3].pos[gotopack[2]][0], 5.0);
    // Point 0 of the second configuration has weight 0: no factor, weight or IW weight.
    const land_point_rec& z = landlist[3];
    EXPECT_EQ(z.userwt, 0.0);
    EXPECT_EQ(z.factor, 0.0);
    EXPECT_EQ(z.iwweight, 0.0);
    EXPECT_DOUBLE_EQ(landlist[4].iwweight, 0.5);
    // Factors: 1 / the configuration's summed spans.
    double s = 0;
    for (int p = 0; p < 3; ++p) s += landlist[p].maxdist;
    EXPECT_DOUBLE_EQ(landlist[1].factor, 1 / s);
}

// The worker's form on its own buffers gives the serial result for the same seed.
TEST_F(LmSearchScores, PerThreadFormMatchesTheSerialForm) {
    ASSERT_EQ(load("data/lm_apes12.dat"), "");
    std::mt19937 rng(3);
    tree_vec t = random_tree(rng);
    user_land_threads = 2;
    std::string m = pack_for_search();
    user_land_threads = 0;
    ASSERT_EQ(m, "");
    ASSERT_EQ(sch_threads, 2);
    tree_vec p = packed(t);
    anc_to_lrs(p.data());
    std::vector<int32_t> list(static_cast<size_t>(hinod));
    make_nodlist(list.data());
    landnodlist = list.data();
    for (int i = 0; i < totpoints; ++i) {
        land_point_rec& r = landlist[i];
        if (r.maxdist == 0) continue;  // a point all taxa share is never scored
        lm_seed_random(-1);
        double serial = lm_search_optimize_point(p.data(), &r);
        lm_seed_random(1);
        double worker = lm_thread_optimize_point(p.data(), &r, 1);
        EXPECT_NEAR(worker, serial, 1e-12 * serial) << i;
        EXPECT_EQ(sch_thread_bufs[1].failure, nullptr);
    }
    shake_grid = 2;
    lm_thread_optimize_point(p.data(), &landlist[0], 0);
    shake_grid = 0;
    EXPECT_STREQ(sch_thread_bufs[0].failure, "Error in sch_store_best_points(), fix!");
}

// The pool's jobs: the whole-tree score, the characters' landmark lengths and the totals of
// the configurations are those of the serial score, under equal and implied weights, with 1,
// 2 and 4 workers asked for (4 runs 3).
TEST_F(LmSearchScores, PooledScoreEqualsTheSerialScore) {
    struct pool_case {
        const char* file;
        double k;  // 0: equal weights
    };
    // Real data: no ties between grid cells, which a worker (reseeded at every point) and the
    // serial score (reseeded at every configuration) could break apart.
    for (const pool_case& c : {pool_case{"data/lm_apes12.dat", 0}, pool_case{"data/lm_apes12.dat", 3},
                               pool_case{"data/lm_macaques9.dat", 0},
                               pool_case{"data/lm_macaques9.dat", 5}}) {
        SCOPED_TRACE(std::string(c.file) + " k=" + std::to_string(c.k));
        ASSERT_EQ(load(c.file), "");
        if (c.k > 0) {
            dovodu = 1;
            konk = c.k;
            changed();
        }
        std::mt19937 rng(17);
        std::vector<tree_vec> trees;
        for (int i = 0; i < 4; ++i) trees.push_back(random_tree(rng));
        const scored serial = score_packed(trees, 0);
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            const scored pooled = score_packed(trees, threads);
            ASSERT_EQ(pooled.score.size(), serial.score.size());
            for (size_t i = 0; i < serial.score.size(); ++i) {
                EXPECT_GT(serial.score[i], 0);
                EXPECT_NEAR(pooled.score[i], serial.score[i], 1e-12 * serial.score[i]) << i;
            }
            for (size_t i = 0; i < serial.lengths.size(); ++i) {
                EXPECT_NEAR(pooled.lengths[i], serial.lengths[i], 1e-12 * serial.lengths[i]) << i;
                EXPECT_NEAR(pooled.totals[i], serial.totals[i], 1e-12 * serial.totals[i]) << i;
            }
        }
        if (c.k > 0) reset_weighting();
    }
}

// Shaking has no per-thread form: the preparation of the search refuses it before the pool
// is started.
TEST_F(LmSearchScores, ShakingIsRefusedWithThreads) {
    ASSERT_EQ(load("data/lm_apes12.dat", "lmark shake 2;"), "");
    user_land_threads = 2;
    std::string m = pack_for_search();
    EXPECT_NE(m.find("Error in sch_store_best_points(), fix!"), std::string::npos) << m;
    EXPECT_FALSE(threads_are_up.load());
    release_packing();
}

}  // namespace
}  // namespace zem::test
