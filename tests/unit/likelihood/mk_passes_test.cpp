// The Mk passes on a corpus matrix: the value across any one branch, and at the root from the
// root's recomputed vectors, equals the whole-tree value, under every state space, with and
// without the Mkv correction and with empirical priors (common ones also under the characters' own
// state spaces); and the recoding of observed states.
#include "consensus/group_compat.h"
#include "data/data.h"
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "mk_support.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <string>

using namespace zem;

namespace {

TEST(MkPasses, EveryBranchGivesTheTreeValue) {
    std::ifstream trees(test::oracle_repo_dir() + "/tests/oracle/reports_mites.tre");
    std::string binary;
    std::getline(trees, binary);
    std::getline(trees, binary);
    ASSERT_EQ(test::read_corpus_with_trees("morpho/mites.nex", nullptr, {binary}), "");
    const char* settings[] = {
        "lset gstatespace nomkv sprior equal;",
        "lset gstatespace mkv sprior equal;",
        // the invariant characters left out, so that the Mkv correction applies
        "ccode ] 6 18 28 35 37 41 42 45 49 51 54 55 56 57 58 62 66 74 75 77 78;"
        "lset gstatespace mkv sprior equal;",
        "lset nogstatespace nomkv sprior equal;",
        "lset nogstatespace mkv sprior equal;",
        "lset gstatespace mkv sprior empirical;",
        // the common frequencies taken among the states of a character of fewer states
        "lset nogstatespace nomkv sprior empirical;",
        "lset nogstatespace mkv sprior empirical;",
        "lset nogstatespace mkv sprior individual;",
    };
    for (const char* s : settings) {
        SCOPED_TRACE(s);
        bool ok;
        std::string printed = test::run_commands(std::string(s) + " report-;", &ok);
        ASSERT_TRUE(ok) << printed;
        prepare_lik_packing(1);
        char* mark = ram_low_mark();
        gtotsmax = 0;
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && charcodes[c].num_states > gtotsmax)
                gtotsmax = charcodes[c].num_states;
        if (use_empifreq) compute_empirical_freqs();
        alloc_lik_buffers();
        prep_lik_characters();
        // an invariant character turns the correction off
        bool invariant = false;
        for (int c = 0; c < nc; ++c)
            if (charcodes[c].active && __builtin_popcount(charcodes[c].states_present) == 1)
                invariant = true;
        int mode = global_morphospace && !use_empifreq ? 1 : 2;
        EXPECT_EQ(without_invariants, !use_mkv || invariant ? 0 : mode);
        std::vector<double> lengths(static_cast<size_t>(nodz));
        for (int n = 0; n < nodz; ++n) lengths[static_cast<size_t>(n)] = 0.05 + 0.01 * (n % 7);
        double whole = fixed_blen_loglik(mem_tree[0], 0, -1, lengths.data());
        EXPECT_GT(whole, 100);
        for (int n = 0; n < nodz; ++n) {
            if (n == nt) continue;
            double v = test::mk_value_across(n);
            EXPECT_NEAR(v, whole, 1e-9 * whole) << "branch of node " << n;
        }
        ram_release_low(mark);
        blen = nullptr;
    }
    bool ok;
    test::run_commands("ccode [ .; lset nogstatespace nomkv sprior equal;", &ok);
}

TEST(MkPasses, ObservedStatesTakeTheFirstPositions) {
    bool ok;
    std::string printed = test::run_commands("xread\n1 4\nA 0\nB 3\nC ?\nD 0\n;", &ok);
    ASSERT_TRUE(ok) << printed;
    gtotsmax = 5;
    use_empifreq = 0;
    lik_state_recoding(0);
    const int pos[] = {0, 4, 3, 1, 2}, state[] = {0, 3, 4, 2, 1};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(statbecs[s], pos[s]) << s;
        EXPECT_EQ(becstats[s], state[s]) << s;
    }
    EXPECT_EQ(smax, 2);
    init_identity_state_maps();
}

}  // namespace
