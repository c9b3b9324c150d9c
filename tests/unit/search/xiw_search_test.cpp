// Searches under extended implied weighting, checked by full optimization on eight-taxon
// matrices cut from the oracle corpus (non-additive; step matrices; continuous with discrete and
// inactive characters), each with its own weighting sets, constant-weight characters,
// concavities or missing-entry model. Plan: every tree of the eight taxa ("hold 11000;
// alltrees;") scored in full gives the best fit; "mult" with TBR finds that fit and keeps only
// trees of it; Wagner trees swapped by "bbreak" (TBR, then SPR) score what the search said, and
// no tree one TBR move away from any of them (every reconnection of every bisection) fits
// better.
#include "search/mult_support.h"
#include "search/tree_moves.h"
#include "trees/renumber.h"
#include "weights/weights.h"
#include <algorithm>
#include <string>
#include <vector>

using namespace zem;
using test::tree_vec;

namespace {

struct eight_taxa {
    const char* file;  // in tests/data
    const char* xvodu;
};

const eight_taxa eight_cases[] = {
    {"xiw_eight_asher", "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;"},
    {"xiw_eight_oleary", "xvodu =; xvodu [ . = 2; xvodu ( 0.3 / 6; xvodu / 2 x 0.5 5;"},
    {"xiw_eight_mixed", "xvodu =; xvodu [ 0.43 = 4; xvodu / 1 1 6; xvodu ( * 0.5 < 5 / 3;"},
};

class XiwSearch : public test::MultBase, public ::testing::WithParamInterface<eight_taxa> {
protected:
    void TearDown() override {
        test::run_searches("hold 100;");
        MultBase::TearDown();
    }
    static double full_score(tree_vec& t) { return full_tree_score(t.data()); }
};

TEST_P(XiwSearch, MultFindsTheBestFitAndBbreakEndsAtALocalOptimum) {
    const eight_taxa& k = GetParam();
    dovodu = 1;
    konk = 3;
    const std::string path = test::packed_score_source_dir() + "/tests/data/" + k.file + ".dat";
    test::run_searches("proc " + path + "; " + k.xvodu);
    ASSERT_TRUE(xdovodu_stat);
    ASSERT_EQ(nt, 8);

    // Every tree of the eight taxa.
    test::run_searches("hold 11000; alltrees;");
    ASSERT_EQ(trees_in_mem, 10395);
    prepare_optimization();
    double best = 1e10, worst = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        const double f = full_tree_score(mem_tree[i]);
        best = std::min(best, f);
        worst = std::max(worst, f);
    }
    ASSERT_GT(worst, best + 0.5) << "the data tell trees apart";

    std::string out = test::run_searches("keep 0; rseed 1; mult=replications 5 hold 5 tbr;");
    int kept = 0;
    EXPECT_NEAR(test::printed_best(out, "Best score", &kept), best, 1e-5) << out;
    ASSERT_GE(trees_in_mem, 1);
    std::vector<tree_vec> trees = test::stored_trees(false);
    prepare_optimization();
    for (tree_vec& t : trees) EXPECT_NEAR(full_score(t), best, 1e-9);

    for (const char* swap : {"bbreak=tbr;", "bbreak=spr; bbreak=tbr;"}) {
        SCOPED_TRACE(swap);
        out =
            test::run_searches(std::string("keep 0; rseed 3; mult=replications 3 wagner; ") + swap);
        const double swapped = test::printed_best(out, "Best score (TBR)");
        ASSERT_GT(swapped, 0) << out;
        trees = test::stored_trees(false);
        ASSERT_GE(trees.size(), 1u);
        prepare_optimization();
        for (tree_vec& t : trees) {
            const double f = full_score(t);
            EXPECT_NEAR(f, swapped, 1e-5) << out;
            double least = 1e10;
            for (test::tree_move& n : test::unrooted_moves(t, true))
                least = std::min(least, full_score(n.tree));
            EXPECT_GE(least, f - 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EightTaxa, XiwSearch, ::testing::ValuesIn(eight_cases),
                         [](const ::testing::TestParamInfo<eight_taxa>& info) {
                             return std::string(info.param.file);
                         });

}  // namespace
