// The fixed pinion: the four counts of the settings report; perturbed chunks (H 0 and 50) set
// up and put back unchanged leave the tree as it was; the refusals of a cycle (fewer than 30
// taxa, fewer than eight free slots); and a search whose best score is that of a stored tree
// (scored by full optimization), no tree it stored better, the starting tree's slot unchanged.
#include "engine/packed_score_support.h"
#include "engine/scoring.h"
#include "interp/startup.h"
#include "search/mult_support.h"
#include "search/pfijo.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/slave_sectors.h"
#include "trees/treebuf.h"
#include <string>
#include <vector>

using namespace zem;

namespace {

class Pfijo : public test::PackedScoreBase {
protected:
    void TearDown() override {
        end_search();
        ratssconcav = 50.0;
        ratss_chunksize = 500;
        ratssminsels = 30;
        ratss_driftcycles = 4;
        PackedScoreBase::TearDown();
    }
};

TEST(PfijoReport, TheFourCountsOfTheHtuConstant) {
    struct row {
        double h;
        int a, b, c, d;
    };
    for (const row& r : {row{50, 0, 0, 0, 0}, row{10, 0, 0, 0, 48}, row{0, 100, 0, 0, 0}}) {
        int counts[4];
        pfijo_htu_counts(r.h, counts);
        EXPECT_EQ(counts[0], r.a) << r.h;
        EXPECT_EQ(counts[1], r.b) << r.h;
        EXPECT_EQ(counts[2], r.c) << r.h;
        EXPECT_EQ(counts[3], r.d) << r.h;
    }
}

// With H = 0 each border HTU takes its own sets; every chunk set up and put back unchanged
// leaves the working tree and its score as they were.
TEST_F(Pfijo, PerturbedChunksPutBackUnchangedLeaveTheTree) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 20; rseed 3; mult=replications 1;");
    for (double h : {0.0, 50.0}) {
        SCOPED_TRACE(h);
        ratssconcav = h;
        std::string m = failure([] {
            prepare_search_command(cmd_sectsch, ';');
            schgettree(mem_tree[0]);
            const std::vector<int32_t> tree(anx, anx + hinod);
            const double whole = tree_score(anx, 1);
            chunk_terminal_counts();
            uint32_t* masks = reinterpret_cast<uint32_t*>(nodzx32bits);
            chunk_division d;
            std::srand(4);
            const int t = ntax / 6;
            divide_chunks(masks, d, 6, t, t + 10, t - 10, 75, false, nullptr, 0);
            ramwasat = ram_low_mark();
            int tried = 0;
            for (int i = 0; i < d.count; ++i) {
                const int n = list_chunk_as_sector(masks, i, d.root[i], nullptr);
                if (n >= ntax - 1 || !pfijo_sector(d.root[i], n)) continue;
                ++tried;
                EXPECT_LT(ntax, t + 10) << "the reduced data hold the chunk's border nodes";
                restore_after_slave_sector();
                EXPECT_EQ(std::vector<int32_t>(anx, anx + hinod), tree);
                EXPECT_DOUBLE_EQ(tree_score(anx, 1), whole);
            }
            EXPECT_GT(tried, 0);
            end_search();
        });
        EXPECT_EQ(m, "");
    }
}

TEST_F(Pfijo, ACycleRefusesSmallTreesAndAFullBuffer) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    test::run_searches("hold 20; rseed 1; mult=replications 1;");
    bool ok = true;
    std::string out = test::run_searches("pfijo=numsels 1;", &ok);
    EXPECT_NE(out.find("Can't divide tree in chunks of less than 10 nodes"), std::string::npos)
        << out;
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 8; rseed 1; mult=replications 1; keep 1;");
    out = test::run_searches("pfijo=numsels 1;", &ok);
    EXPECT_NE(out.find("Must increase max. trees to 9 or more"), std::string::npos) << out;
}

TEST_F(Pfijo, TheBestScoreIsTheBestStoredTreeAndTheStartStays) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 50; rseed 1; mult=replications 1;");
    const std::vector<int32_t> start(mem_tree[0], mem_tree[0] + nodz);
    const std::string out = test::run_searches("rseed 2; pfijo=numsels 2 drift 1 autofuse 2 2;");
    const size_t at = out.find("Pinon Fijo, best score: ");
    ASSERT_NE(at, std::string::npos) << out;
    const double best = std::atof(out.c_str() + at + 24);
    EXPECT_GT(trees_in_mem, 2);
    EXPECT_EQ(std::vector<int32_t>(mem_tree[0], mem_tree[0] + nodz), start);
    // The trees the search stored score no better than the best reported, and one of the
    // trees in memory scores it.
    bool found = false;
    for (int t = 0; t < trees_in_mem; ++t) {
        test::tree_vec v(mem_tree[t], mem_tree[t] + nodz);
        const double s = score(v);
        if (t > 0) {
            EXPECT_GE(s, best) << t;
        }
        found = found || s == best;
    }
    EXPECT_TRUE(found) << best;
}

}  // namespace
