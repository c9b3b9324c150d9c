// Complexes under likelihood. Plan: the probabilities of conditions becoming true or false
// through one set of atom changes (the hand-worked example, a limit on covarying characters,
// the early answers of the scan) and the covariation shares of the rule check; then packed
// complexes: a complex whose rule restricts nothing has the Kronecker sum of its members' Mk
// rates, rows of P(t) sum to 1 by every route (buffers, eigen, Pade), and the priors of a
// mutual complex are stationary (from the eigen decomposition; nearly so under Pade); members
// of weight 0 are refused.
#include "data/data.h"
#include "interp/arena.h"
#include "likelihood/likelihood.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

using namespace zem;

namespace {

double true_prob(std::string from, std::string to) { return cond_true_prob(from.data(), to.data()); }
double false_prob(std::string from, std::string to) { return cond_false_prob(from.data(), to.data()); }

struct covariation_limit {
    int saved = max_covariation;
    explicit covariation_limit(int n) { max_covariation = n; }
    ~covariation_limit() { max_covariation = saved; }
};

TEST(XlikConditions, HandWorkedExample) {
    covariation_limit none(0);
    EXPECT_NEAR(true_prob("(0|(0&0))", "(1|(0&0))"), 2.0 / 3, 1e-12);
    EXPECT_NEAR(true_prob("(0|(0&0))", "(0|(1&1))"), 1.0 / 3, 1e-12);
    // a change that is not needed, and a way that is not minimal
    EXPECT_EQ(true_prob("(0|(0&0))", "(1|(1&0))"), 0.0);
    EXPECT_EQ(true_prob("(0|(0&0))", "(1|(1&1))"), 0.0);
    // the first differing position has "0" in the target
    EXPECT_EQ(true_prob("(1&0)", "(0&1)"), 1.0);
    // the mirror image: {1,2} and {1,3} break "(1|(1&1))", one half each
    EXPECT_NEAR(false_prob("(1|(1&1))", "(0|(0&1))"), 0.5, 1e-12);
    EXPECT_EQ(false_prob("(1|(1&1))", "(0|(0&0))"), 0.0);
    EXPECT_EQ(false_prob("(0&1)", "(1&0)"), 1.0);
}

TEST(XlikConditions, OneCovaryingCharacter) {
    covariation_limit one(1);
    EXPECT_NEAR(true_prob("(0|(0&0))", "(1|(0&0))"), 1.0, 1e-12);
    EXPECT_EQ(true_prob("(0|(0&0))", "(0|(1&1))"), 0.0);
}

TEST(XlikConditions, SharesOfTheRuleCheck) {
    covariation_limit none(0);
    // a son condition "1 | (2 & 3)" that held through atom 1: {1} and {2, 3} satisfy it again
    std::string son = "(*|(0&0))";
    EXPECT_NEAR(son_condition_share(son.data()), 2.0 / 3, 1e-12);
    EXPECT_EQ(son, "(*|(0&0))");
    // a superordinate condition "1 & 2" made true by atom 1: only {1} or {2} undo it
    std::string sup = "(*&1)";
    EXPECT_NEAR(parent_condition_share(sup.data()), 0.5, 1e-12);
}

class XlikPacked : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        celldim = 2;
        maxstate = 16;
        data_type = 1;
    }
    void TearDown() override {
        ram_unlock(&opttag);
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
        always_use_Pade = 0;
        buffer_probmat = 30;
    }
    static void commands(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        ASSERT_TRUE(ok) << out;
    }
    static void row_sums(int k, double t, double tol) {
        const int S = xnuc[k].num_states;
        xlik_fill_prob_matrix(k, t);
        for (int i = 0; i < S; ++i) {
            double sum = 0;
            for (int j = 0; j < S; ++j) sum += xprob[k][i][j];
            EXPECT_NEAR(sum, 1.0, tol) << "t " << t << " row " << i;
        }
    }
};

TEST_F(XlikPacked, UnrestrictedComplexIsAKroneckerSum) {
    commands("xlinks=3; xread 2 4 A 00 B 01 C 12 D 11; xlinks 0:0 < 1 0 1 2 >;");
    prepare_lik_packing(0);
    ASSERT_EQ(inappnucs, 1);
    const xnuc_rec& x = xnuc[0];
    ASSERT_EQ(x.num_states, 6);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            int changes = 0;
            for (int m = 0; m < 2; ++m) changes += x.member_states[r][m] != x.member_states[c][m];
            const double want = r == c ? -(1.0 + 2 * 0.5) : changes == 2 ? 0.0
                                : x.member_states[r][0] != x.member_states[c][0] ? 1.0 : 0.5;
            EXPECT_NEAR(xlqmat[0][r][c], want, 1e-12) << r << " -> " << c;
        }
    for (int s = 0; s < 6; ++s) EXPECT_NEAR(xpriors[0][s], 1.0 / 6, 1e-12);
    for (double t : {0.0, 0.05, 0.3, 1.0, 1.5, 1.6}) row_sums(0, t, 1e-9);
}

TEST_F(XlikPacked, PriorsOfAMutualComplexAreStationary) {
    for (int pade = 0; pade < 2; ++pade) {
        SCOPED_TRACE(pade ? "pade" : "eigen");
        always_use_Pade = pade;
        buffer_probmat = 0;
        commands("xlinks=3; xread 3 4 A 000 B 011 C 102 D 101; xlinks 0:1 < 1 0 > 0:0 < 2 0 1 >;");
        prepare_lik_packing(0);
        ASSERT_EQ(inappnucs, 1);
        const int S = xnuc[0].num_states;
        for (int j = 0; j < S; ++j) {
            double flow = 0;
            for (int i = 0; i < S; ++i) flow += xpriors[0][i] * xlqmat[0][i][j];
            // under Pade the priors are P(6) from the first combination, not yet quite stationary
            EXPECT_NEAR(flow, 0.0, pade ? 1e-3 : 1e-9) << j;
        }
        for (double t : {0.05, 0.3, 1.0, 1.6}) row_sums(0, t, pade ? 1e-6 : 1e-9);
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
    }
}

// Members of weight 0 (left so by resampling) are refused, naming the complex, rather than
// having their user costs and penalties divided by the weight.
TEST_F(XlikPacked, MembersOfWeightZeroAreRefused) {
    commands("xlinks=3; xread 2 4 A 00 B 01 C 10 D 10; xlinks 0:1 < 1 0 >;");
    charcodes[0].weight = charcodes[1].weight = 0;
    bool ok;
    std::string out = test::run_handler(cmd_vlinks, "&;", &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("must have a weight above 0. In complex 0, character 0"), std::string::npos)
        << out;
}

}  // namespace
