// Another taxon in the first place with landmark characters. Plan: the 12 ape skulls of
// tests/data/lm_apes12.dat (landmarks only) and the mixed skulls of
// tests/cmd/landmarks/_lmsearch_mixed.dat (discrete characters too), packed for a search. A
// tree whose labels 0 and r are exchanged, scored after the data of terminals 0 and r were
// exchanged and the tree re-rooted on terminal 0 (as fusing and the end of a Wagner build
// re-root it), is the same tree on the same data: its score, landmarks included, must be the
// original's. A Wagner build with a random first taxon gives every terminal its points back.
#include "engine/packed_score_support.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/wagner.h"
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

class FirstTaxonLandmarks : public test::PackedScoreBase,
                            public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        kept_randomize_ = randomize_outgroup;
        bool ok;
        std::string printed = test::run_commands(
            "proc " + test::packed_score_source_dir() + "/" + GetParam() + "; lmark threads 0;",
            &ok);
        ASSERT_TRUE(ok && datonlytag) << printed;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_GT(actlandnc, 0);
        ASSERT_GE(ntax, 6);
    }
    void TearDown() override {
        randomize_outgroup = kept_randomize_;
        PackedScoreBase::TearDown();
    }

    // The data and working positions of every terminal, every record.
    static std::vector<double> terminal_points() {
        std::vector<double> out;
        for (const land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
            if (!r->pos) continue;
            for (int t = 0; t < ntax; ++t) {
                out.insert(out.end(), r->pos[t], r->pos[t] + 3);
                out.insert(out.end(), r->workpos[t], r->workpos[t] + 3);
            }
        }
        return out;
    }

    static double score(test::tree_vec& t) {
        engine_tree = t.data();
        return tree_score(t.data(), 1);
    }

    static void expect_same_score(double got, double want) {
        EXPECT_NEAR(got, want, 1e-9 * std::fabs(want) + 1e-9);
    }

private:
    int kept_randomize_ = 0;
};

// Fusing re-roots a tree at terminal r with the data exchanged, and back; a build with r
// first re-roots its tree so before it exchanges the data back.
TEST_P(FirstTaxonLandmarks, RerootingsWithExchangedDataKeepTheScore) {
    std::mt19937 rng(5121);
    const std::vector<double> points = terminal_points();
    for (int round = 0; round < 3; ++round) {
        test::tree_vec t = packed(random_tree(rng));
        const double want = score(t);
        for (int r : {1, ntax / 2, ntax - 1}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", r " + std::to_string(r));
            test::tree_vec u = t;
            fuse_reroot_check(r, u.data(), 1);
            expect_same_score(score(u), want);
            fuse_reroot_check(r, u.data(), 1);
            expect_same_score(score(u), want);

            // The rerooting that ends a build: labels 0 and r exchanged, terminal 0 the root's
            // first child; with the data exchanged the tree is the same.
            test::tree_vec w = t;
            engine_tree = w.data();
            anc_to_lrs(w.data());
            reroot_at_terminal(r);
            EXPECT_EQ(w[0], ntax);
            swap_first_terminal_data(r);
            expect_same_score(score(w), want);
            swap_first_terminal_data(r);
            EXPECT_EQ(terminal_points(), points);
        }
    }
}

TEST_P(FirstTaxonLandmarks, BuildsWithARandomFirstTaxonGiveThePointsBack) {
    const std::vector<double> points = terminal_points();
    randomize_outgroup = 1;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        test::tree_vec w(static_cast<size_t>(hinod) + 1);
        wagner_tree(w.data(), seed);
        EXPECT_EQ(w[0], ntax);
        EXPECT_EQ(lef[ntax], 0);
        EXPECT_EQ(terminal_points(), points);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, FirstTaxonLandmarks,
                         ::testing::Values("tests/data/lm_apes12.dat",
                                           "tests/cmd/landmarks/_lmsearch_mixed.dat"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return p.index == 0 ? "Landmarks" : "Mixed";
                         });

}  // namespace
