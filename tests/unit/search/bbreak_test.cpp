// "bbreak". Plan: on real matrices (discrete, Sankoff, continuous; equal and implied weights)
// the trees TBR and SPR leave, with mulpars on and off, are binary trees of the active taxa
// that score the printed best by full optimization, never worse than the trees they started
// from; the "="-form changes that need ":" (cluster size, bit usage) end the command with the
// stored trees as they were (an inactive taxon makes the packed numbering differ), and a
// later search runs; the index where swapping stopped; the settings kept between commands.
#include "engine/engine.h"
#include "engine/packed.h"
#include "search/bbreak.h"
#include "search/mult_support.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include <cstdlib>

using namespace zem;
using test::tree_vec;

namespace {

class Bbreak : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        saved_clustersize_ = clustersize;
        bbreak_tbr = bbreak_mulpars = 1;
        bbreak_fillonly = 0;
    }
    void TearDown() override {
        bbreak_tbr = bbreak_mulpars = 1;
        bbreak_fillonly = 0;
        use_alt_bit_searches = 0;
        clustersize = saved_clustersize_;
        PackedScoreBase::TearDown();
    }
    static std::string run(const std::string& commands, bool* ok = nullptr) {
        return test::run_searches(commands, ok);
    }
    // The score of "Best score (TBR): S..." or "Best score (SPR): S..."; -1 if none.
    static double printed_best(const std::string& out) {
        return test::printed_best(out, "Best score (");
    }
    static std::vector<tree_vec> stored_trees() { return test::kept_trees(); }
    // A binary tree of the active taxa: inactive ones absent, every internal node in use has
    // two children.
    static bool binary_of_active_taxa(const tree_vec& t) {
        std::vector<int> children(static_cast<size_t>(nodz), 0);
        int used = 0;
        for (int v = 0; v < nt; ++v) {
            if (!taxact[v]) {
                if (t[v] != 0) return false;
                continue;
            }
            ++used;
        }
        for (int v = 0; v < nodz; ++v) {
            if (v == nt || (v < nt && !taxact[v])) continue;
            int a = t[v] & 0x7fffffff;
            if (v >= nt && a == 0) continue;  // a node left unused
            if (a < nt || a >= nodz) return false;
            ++children[static_cast<size_t>(a)];
        }
        int internal = 0;
        for (int v = nt; v < nodz; ++v) {
            if (children[static_cast<size_t>(v)] == 0) continue;
            if (children[static_cast<size_t>(v)] != 2) return false;
            ++internal;
        }
        return internal == used - 1;
    }
    int saved_clustersize_ = 15;
};

using test::matrix_case;
const auto& matrices = test::search_matrices;

TEST_F(Bbreak, SwappedTreesScoreTheBestByFullOptimization) {
    const char* const swaps[] = {"tbr mulpars", "spr mulpars", "tbr nomulpars", "spr nomulpars"};
    for (const matrix_case& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.concavity));
        ASSERT_EQ(read_oracle(m.name, m.concavity), "");
        for (const char* swap : swaps) {
            SCOPED_TRACE(swap);
            run("keep 0; rseed 3; mult=wagner replications 3 nokeepall;");
            ASSERT_GE(trees_in_mem, 1);
            std::vector<tree_vec> start = stored_trees();
            const double start_best = full_scores(start)[0];
            std::string out = run(std::string("bbreak=") + swap + ";");
            const double best = printed_best(out);
            ASSERT_GT(best, 0) << out;
            EXPECT_LE(best, start_best + m.tolerance);
            EXPECT_NE(out.find(swap[0] == 't' ? "Completed TBR branch-swapping.\n"
                                              : "Completed SPR branch-swapping.\n"),
                      std::string::npos)
                << out;
            if (std::string(swap).find("nomulpars") != std::string::npos) {
                EXPECT_NE(out.find(" (mulpars off). \n"), std::string::npos) << out;
            }
            std::vector<tree_vec> trees = stored_trees();
            ASSERT_GE(trees.size(), 1u);
            std::vector<double> scores = full_scores(trees);
            for (size_t i = 0; i < trees.size(); ++i) {
                EXPECT_TRUE(binary_of_active_taxa(trees[i])) << "tree " << i;
                EXPECT_NEAR(scores[i], best, m.tolerance) << "tree " << i;
            }
        }
    }
}

// The "=" form has packed the data and the trees for the search before the options are read;
// a change that needs ":" must not leave the trees in the numbering of that packing.
TEST_F(Bbreak, ColonOnlyChangesLeaveTheStoredTreesAsTheyWere) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    run("taxcode -3; subopt 50; keep 0; rseed 2; mult=wagner replications 4 keepall;");
    ASSERT_GE(trees_in_mem, 2);
    std::vector<tree_vec> before = stored_trees();
    const std::vector<double> scores_before = full_scores(before);
    const int count = trees_in_mem;
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"bbreak=clustersize 9;", "Clustersize can be changed only with the \":\" option"},
        {"bbreak=noxbits;", "Bit usage (32-64) can be changed only with the \":\" option"},
        {"bbreak=xbits;", "Bit usage (32-64) can be changed only with the \":\" option"},
    };
    use_alt_bit_searches = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string out = run(c.command);
        EXPECT_NE(out.find(c.error), std::string::npos) << out;
        ASSERT_EQ(trees_in_mem, count);
        // The trees went through the search's checks (collapsed form), so they are compared
        // by what they are: binary trees of the active taxa with the scores they had.
        std::vector<tree_vec> trees = stored_trees();
        for (size_t i = 0; i < trees.size(); ++i)
            EXPECT_TRUE(binary_of_active_taxa(trees[i])) << "tree " << i;
        EXPECT_EQ(full_scores(trees), scores_before);
    }
    EXPECT_EQ(clustersize, 9) << "the new size stays in force";
    EXPECT_EQ(use_alt_bit_searches, 2);
    run("subopt 0;");
    std::string out = run("bbreak;");
    std::vector<tree_vec> trees = stored_trees();
    std::vector<double> scores = full_scores(trees);
    for (size_t i = 0; i < trees.size(); ++i) {
        EXPECT_TRUE(binary_of_active_taxa(trees[i])) << "tree " << i;
        EXPECT_EQ(scores[i], printed_best(out)) << "tree " << i;
    }
    run("taxcode +3;");
}

TEST_F(Bbreak, FillonlyStopsWhereTheBufferFilled) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    run("keep 0; hold 5; subopt 6; rseed 1; mult=wagner replications 5 keepall;");
    ASSERT_GE(trees_in_mem, 3);
    std::string out = run("bbreak=tbr fillonly;");
    EXPECT_EQ(trees_in_mem, 5);
    EXPECT_EQ(cutswapis, 0) << out;
    EXPECT_NE(out.find("Maxtrees was reached when swapping tree 0.  Didn't swap tree(s) 1-4. \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("trees found (overflow). \n"), std::string::npos) << out;
    // Without fillonly every tree is swapped.
    out = run("keep 0; rseed 1; mult=wagner replications 5 keepall; bbreak=nofillonly;");
    EXPECT_EQ(out.find("Maxtrees was reached"), std::string::npos) << out;
    EXPECT_EQ(cutswapis, trees_in_mem - 1) << out;
    // "mult" keeps its options for later commands: put back the TBR swapping and the single
    // best trees a later search of this process expects.
    run("subopt 0; hold 100; mult=tbr nokeepall;");
}

TEST_F(Bbreak, SettingsStayBetweenCommands) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    run("bbreak: spr nomulpars fillonly safe randclip noskipspr clustersize 7;");
    EXPECT_EQ(bbreak_tbr, 0);
    EXPECT_EQ(bbreak_mulpars, 0);
    EXPECT_EQ(bbreak_fillonly, 1);
    EXPECT_EQ(use_safe_unclip, 1);
    EXPECT_EQ(randomize_clipping_sequence, 1);
    EXPECT_EQ(skip_spr_phase, 0);
    EXPECT_EQ(clustersize, 7);
    EXPECT_EQ(run("bbreak:;"), "Branch-swapping settings:\n"
                               "     * swap trees with SPR\n"
                               "     * Mulpars is OFF\n"
                               "     * Using safe unclip\n"
                               "     * Randomizing clipping sequence \n \n");
    run("bbreak: tbr mulpars nofillonly nosafe norandclip skipspr;");
    EXPECT_EQ(run("bbreak:;"), "Branch-swapping settings:\n"
                               "     * swap trees with TBR (global, clustersize 7)\n"
                               "     * Mulpars is ON\n"
                               "     * Using quick unclip \n \n");
}

}  // namespace
