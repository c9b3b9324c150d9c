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
#include <vector>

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

// The Mk values at fixed lengths of the characters active now: the whole tree's, each
// character's, and across every branch.
struct mk_fixed_values {
    double whole = 0;
    std::vector<double> chars, across;
    // per internal node (but the root) the state likelihoods of characters 0 and 3 (when active)
    std::vector<double> map0, map3;
};
mk_fixed_values mk_values_at_fixed_lengths() {
    char* mark = test::mk_buffers_for_active();
    mk_fixed_values out;
    out.whole = test::mk_value_at_lengths(0.1, 0.07, 4);
    out.chars.assign(char_neg_loglik, char_neg_loglik + nc);
    for (int n = 0; n < nodz; ++n)
        if (n != nt) out.across.push_back(test::mk_value_across(n));
    if (charcodes[0].active && charcodes[3].active)
        for (int n = nt + 1; n < nodz; ++n)
            for (int c : {0, 3}) {
                double per_state[64];
                lik_state_recoding(c);
                mkmap_node_probs(n, c, per_state, nullptr, nullptr);
                for (int i = 0; i < 3; ++i) (c ? out.map3 : out.map0).push_back(per_state[i]);
            }
    init_identity_state_maps();
    ram_release_low(mark);
    blen = nullptr;
    return out;
}

// Columns 0, 3 and 4 agree everywhere (one site pattern, computed once, its vectors read from
// the first at every node as mapping reads them); 6 and 7
// differ from them in one terminal only, by a missing cell or a polymorphism, and 5 from 1 by a
// polymorphism. Each character's value, with every character active, is its value alone
// (under the characters' own state spaces), and the tree's value is the same across every
// branch, with and without the Mkv correction by character.
TEST(MkPasses, RepeatedColumnsTakeTheirPatternsValues) {
    test::read_matrix("'Repeats'\n8 6\nA 012001?0\nB 01200100\nC 11311114\nD "
                      "10311011\nE 20322022\nF 20222[02]2[12]\n;");
    bool ok;
    std::string printed = test::run_commands("tread ((A B) ((C D) (E F)));", &ok);
    ASSERT_TRUE(ok) << printed;
    for (const char* s : {"lset nogstatespace nomkv sprior equal; report-;",
                          "lset nogstatespace mkv sprior equal; report-;",
                          "lset gstatespace nomkv sprior equal; report-;"}) {
        SCOPED_TRACE(s);
        test::run_commands(s, &ok);
        ASSERT_TRUE(ok);
        const mk_fixed_values all = mk_values_at_fixed_lengths();
        EXPECT_EQ(all.chars[3], all.chars[0]);
        EXPECT_EQ(all.chars[4], all.chars[0]);
        EXPECT_NE(all.chars[6], all.chars[0]);
        EXPECT_NE(all.chars[7], all.chars[0]);
        EXPECT_NE(all.chars[5], all.chars[1]);
        // the vectors at the internal nodes of a repeated pattern, as mapping reads them
        EXPECT_EQ(all.map3, all.map0);
        EXPECT_FALSE(all.map0.empty());
        for (double v : all.across) EXPECT_NEAR(v, all.whole, 1e-9 * all.whole);
        // (a common state space is that of the characters active)
        if (global_morphospace) continue;
        for (int c = 0; c < 8; ++c) {
            for (int d = 0; d < 8; ++d) charcodes[d].active = d == c;
            const mk_fixed_values alone = mk_values_at_fixed_lengths();
            EXPECT_NEAR(alone.chars[static_cast<size_t>(c)], all.chars[static_cast<size_t>(c)],
                        1e-12 * alone.whole)
                << "character " << c;
        }
        for (int d = 0; d < 8; ++d) charcodes[d].active = 1;
    }
    test::run_commands("lset nogstatespace nomkv sprior equal;", &ok);
}

// Whether a branch's terms are no worse at one length than at another, as the two sums of
// mk_terms_loglik compare, over lengths far apart and lengths a few ulps to a millionth apart
// (where rounding decides), with weights other than 1 and under two rates, and with terms that
// repeat earlier ones read from them.
TEST(MkPasses, TermsCompareAsTheirSumsDo) {
    const int n = 400;
    std::vector<double> a(n), b(n), rate(n), w(n), va(n, 0), vb(n, 0);
    unsigned state = 12345;
    auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) / 16777216.0;
    };
    for (int i = 0; i < n; ++i) {
        const double scale = std::pow(10.0, -40 * uniform());
        a[static_cast<size_t>(i)] = scale * (0.05 + uniform());
        b[static_cast<size_t>(i)] = scale * (uniform() - 0.5) * 0.1;
        rate[static_cast<size_t>(i)] = i < n / 2 ? 4.0 / 3.0 : 1.25;
        w[static_cast<size_t>(i)] = i % 9 == 0 ? 2 : 1;
    }
    mk_branch_terms t;
    t.n = n;
    t.a = a.data();
    t.b = b.data();
    t.rate = rate.data();
    t.w = w.data();
    t.va = va.data();
    t.vb = vb.data();
    int decided_by_rounding = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const double now = 3 * uniform() + 1e-6;
        const int kind = trial % 4;
        double len = kind == 0 ? 3 * uniform() : now;
        if (kind == 1) len = now * (1 + (uniform() - 0.5) * 1e-6);
        if (kind == 2) len = now * (1 + (uniform() - 0.5) * std::pow(10.0, -9 - trial % 5));
        if (kind == 3)
            for (int s = 1 + trial % 5; s > 0; --s) len = std::nextafter(len, 10.0);
        const bool exact = mk_terms_loglik(t, len) >= mk_terms_loglik(t, now);
        EXPECT_EQ(mk_terms_not_worse(t, len, now), exact) << len << " " << now;
        if (kind >= 2 && !exact) ++decided_by_rounding;
    }
    EXPECT_GT(decided_by_rounding, 0);
    // every fifth term repeating one three before it, read from it (same)
    std::vector<int> same(n, -1);
    for (int i = 4; i < n; i += 5) {
        const size_t at = static_cast<size_t>(i), from = at - 3;
        a[at] = a[from];
        b[at] = b[from];
        rate[at] = rate[from];
        same[at] = i - 3;
    }
    t.same = same.data();
    for (int trial = 0; trial < 2000; ++trial) {
        const double now = 3 * uniform() + 1e-6;
        double len = trial % 2 ? 3 * uniform() : now * (1 + (uniform() - 0.5) * 1e-9);
        const bool exact = mk_terms_loglik(t, len) >= mk_terms_loglik(t, now);
        EXPECT_EQ(mk_terms_not_worse(t, len, now), exact) << len << " " << now;
    }
}

}  // namespace
