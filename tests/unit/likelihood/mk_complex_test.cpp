// The Mk passes of complexes on mites: a complex of two two-state characters whose rules
// restrict nothing has as transition matrix the product of its members' Mk matrices and uniform
// priors, so that
// - the tree's value with the complex equals the value with the two characters independent, and
//   the members' shares sum to their own values;
// - the value across every branch and from the recomputed root vectors equals the tree's value
//   (the root branches of unequal lengths: the product model is reversible);
// - the pruning pass with one length on every branch equals the members' Mk value at those
//   lengths (half on each branch at the root), and "implik"'s search on it stays at or below
//   the value at the parsimony start;
// - mapped jointly, each recoded state's proportion is the product of the members' own
//   proportions, and the member mapped alone keeps its own; "mkmap" "|" lists the four
//   morphotypes, "&" the groups A and B, and refuses a single character or a non-member.
// The complex is set up by hand, as the links' packing for likelihood does it.
#include "data/data.h"
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "mk_support.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

// P(t) of the product of two two-state Mk characters: recoded state 2a + b.
void product_of_two_mk(int, double** out, double t) {
    if (t <= 0) t = 1e-9;
    double e = std::exp(-2 * t);
    double p[2][2] = {{0.5 + 0.5 * e, 0.5 - 0.5 * e}, {0.5 - 0.5 * e, 0.5 + 0.5 * e}};
    for (int s = 0; s < 4; ++s)
        for (int j = 0; j < 4; ++j) out[s][j] = p[s >> 1][j >> 1] * p[s & 1][j & 1];
}

// A complex of characters c1 and c2 in place for the test's lifetime.
struct hand_made_complex {
    int32_t saved_count = inappnucs;
    int32_t* saved_isinnuc = isinnuc;
    xnuc_rec* saved_xnuc = xnuc;
    xnuc_rec rec{};
    int32_t members[2];
    std::vector<int32_t> in_complex;
    std::vector<std::vector<int32_t>> state_rows;
    std::vector<int32_t*> state_ptrs;
    std::vector<std::vector<double>> dn, up;
    std::vector<double*> dn_rows, up_rows;
    double** dn_of[1];
    double** up_of[1];
    double priors[4] = {0.25, 0.25, 0.25, 0.25};
    double* prior_of[1] = {priors};

    hand_made_complex(int c1, int c2) {
        members[0] = c1;
        members[1] = c2;
        in_complex.assign(static_cast<size_t>(nc), -1);
        in_complex[static_cast<size_t>(c1)] = in_complex[static_cast<size_t>(c2)] = 0;
        for (int s = 0; s < 4; ++s) state_rows.push_back({s >> 1, s & 1});
        for (auto& r : state_rows) state_ptrs.push_back(r.data());
        rec.num_members = 2;
        rec.num_states = 4;
        rec.member_list = members;
        rec.member_states = state_ptrs.data();
        dn.assign(static_cast<size_t>(nodz), std::vector<double>(4, 0.0));
        up = dn;
        for (int t = 0; t < nt; ++t)
            for (int s = 0; s < 4; ++s) {
                uint32_t a = lik_char_cell(t, c1), b = lik_char_cell(t, c2);
                bool fits =
                    (a == MISSING || (a >> (s >> 1)) & 1) && (b == MISSING || (b >> (s & 1)) & 1);
                dn[static_cast<size_t>(t)][static_cast<size_t>(s)] = fits ? 1.0 : 0.0;
            }
        for (auto& v : dn) dn_rows.push_back(v.data());
        for (auto& v : up) up_rows.push_back(v.data());
        dn_of[0] = dn_rows.data();
        up_of[0] = up_rows.data();
    }
    void switch_on() {
        inappnucs = 1;
        xnuc = &rec;
        isinnuc = in_complex.data();
        xlik_dn = dn_of;
        xlik_up = up_of;
        xpriors = prior_of;
        xlik_prob_matrix_hook = product_of_two_mk;
        xlik_alloc_work();
    }
    ~hand_made_complex() {
        inappnucs = saved_count;
        isinnuc = saved_isinnuc;
        xnuc = saved_xnuc;
        xlik_dn = xlik_up = nullptr;
        xpriors = nullptr;
        xlik_prob_matrix_hook = nullptr;
    }
};

TEST(MkComplex, ProductOfTwoCharactersGivesTheirSum) {
    std::ifstream trees(test::oracle_repo_dir() + "/tests/oracle/reports_mites.tre");
    std::string binary;
    std::getline(trees, binary);
    std::getline(trees, binary);
    ASSERT_EQ(test::read_corpus_with_trees("morpho/mites.nex", nullptr, {binary}), "");
    bool ok;
    std::string printed =
        test::run_commands("lset nogstatespace nomkv sprior equal; report-;", &ok);
    ASSERT_TRUE(ok) << printed;
    // two characters of two observed states 0 and 1
    std::vector<int> two;
    for (int c = 0; c < nc && two.size() < 2; ++c)
        if (charcodes[c].num_states == 2 && charcodes[c].states_present == 3) two.push_back(c);
    ASSERT_EQ(two.size(), 2u);
    int c1 = two[0], c2 = two[1];
    char* mark = test::mk_buffers_for_active();
    std::vector<double> lengths;
    double whole = test::mk_value_at_lengths(0.03, 0.02, 5, &lengths);
    double members = char_neg_loglik[c1] + char_neg_loglik[c2];
    // each member's proportional state likelihoods at every internal node
    std::vector<std::array<double, 4>> marginal(static_cast<size_t>(nodz));
    double per_state[64], per_recoded[4], inapp;
    for (int n = nt + 1; n < nodz; ++n)
        for (int m = 0; m < 2; ++m) {
            int c = m ? c2 : c1;
            lik_state_recoding(c);
            mkmap_node_probs(n, c, per_state, nullptr, nullptr);
            double S = per_state[0] + per_state[1];
            marginal[static_cast<size_t>(n)][2 * m] = per_state[statbecs[0]] / S;
            marginal[static_cast<size_t>(n)][2 * m + 1] = per_state[statbecs[1]] / S;
        }
    init_identity_state_maps();
    // the members alone with one length x everywhere (x / 2 at the root)
    const double x = 0.17;
    std::vector<double> single(static_cast<size_t>(nodz), x);
    for (int n = 0; n < nodz; ++n)
        if (lanx[n] == nt) single[static_cast<size_t>(n)] = x / 2;
    std::vector<uint8_t> active(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        active[static_cast<size_t>(c)] = charcodes[c].active;
        charcodes[c].active = c == c1 || c == c2;
    }
    double at_x = fixed_blen_loglik(mem_tree[0], 0, -1, single.data());
    for (int c = 0; c < nc; ++c) charcodes[c].active = active[static_cast<size_t>(c)];

    hand_made_complex complex(c1, c2);
    complex.switch_on();
    ASSERT_TRUE(xlik_available());
    for (int n = 0; n < nodz; ++n) blen[n] = lengths[static_cast<size_t>(n)];
    double with_complex = mk_tree_loglik();
    EXPECT_NEAR(with_complex, whole, 1e-10 * whole);
    EXPECT_NEAR(char_neg_loglik[c1], members / 2, 1e-10 * members);
    EXPECT_NEAR(char_neg_loglik[c2], members / 2, 1e-10 * members);
    for (int n = 0; n < nodz; ++n) {
        if (n == nt || lanx[n] < 0) continue;
        double v = test::mk_value_across(n);
        EXPECT_NEAR(v, with_complex, 1e-10 * with_complex) << "branch of node " << n;
    }
    // mapped jointly, a recoded state is as likely as both members' states together
    for (int n = nt + 1; n < nodz; ++n) {
        const auto& f = marginal[static_cast<size_t>(n)];
        mkmap_node_probs(n, c1, per_state, per_recoded, &inapp);
        double S = per_recoded[0] + per_recoded[1] + per_recoded[2] + per_recoded[3];
        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR(per_recoded[s] / S, f[s >> 1] * f[2 + (s & 1)], 1e-9) << n << " " << s;
        EXPECT_NEAR(per_state[0] / S, f[0], 1e-9) << n;
        EXPECT_EQ(inapp, 0);
    }
    EXPECT_NEAR(xlik_single_length_prune(0, x), at_x, 1e-10 * at_x);
    // the search over one length: never worse than its parsimony start
    sbuf = ram_low_array_zero<uint64_t>(static_cast<uint64_t>(nodz));
    innods = nodz - nt;
    double start_steps = 0;
    smax = 2;
    for (int c : {c1, c2}) {
        cnum = c;
        single_path_steps();
        start_steps += truesteps;
    }
    double B = 2.0 * nt - 3, p = (B - start_steps) / B;
    double start = xlik_single_length_prune(0, std::log(0.5) - std::log(p - 0.5));
    double best = optimize_complex_single_length(0);
    EXPECT_LE(best, start + 1e-12);
    EXPECT_GT(best, 0);
    ram_release_low(mark);
    blen = nullptr;
    // "mkmap" with the complex: the morphotypes of "|" and the two groups of "&"
    std::string a = std::to_string(c1), b = std::to_string(c2);
    std::string joint = test::run_commands("rseed 1; mkmap 0 | " + a + " " + b + ";", &ok);
    EXPECT_NE(joint.find("For the 2 characters specified, there are 4 morphotypes:"),
              std::string::npos)
        << joint;
    EXPECT_NE(joint.find("1:0."), std::string::npos) << joint;
    joint = test::run_commands("rseed 1; mkmap 0 & " + a + " 0 & " + b + " 1;", &ok);
    EXPECT_NE(joint.find("A:0."), std::string::npos) << joint;
    EXPECT_NE(joint.find("B:0."), std::string::npos) << joint;
    joint = test::run_commands("mkmap 0 | " + a + ";", &ok);
    EXPECT_NE(joint.find("A single character has been specified!"), std::string::npos) << joint;
    std::string other = std::to_string(c1 == 0 ? 1 : 0);
    joint = test::run_commands("mkmap 0 | " + a + " " + other + ";", &ok);
    EXPECT_NE(joint.find("Characters to map jointly must belong to a complex"), std::string::npos)
        << joint;
}

}  // namespace
