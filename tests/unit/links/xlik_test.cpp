// Complexes under likelihood. Plan: the probabilities of conditions becoming true or false
// through one set of atom changes (the hand-worked example, a limit on covarying characters,
// the early answers of the scan) and the covariation shares of the rule check; then packed
// complexes: a complex whose rule restricts nothing has the Kronecker sum of its members' Mk
// rates, rows of P(t) sum to 1 by every route (buffers, eigen, Pade), and the priors of a
// mutual complex are stationary (from the eigen decomposition; nearly so under Pade); members
// of weight 0 are refused; and the stored oracle of scipy's matrix exponentials.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "likelihood/likelihood.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
        test::discrete_cells();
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
        SCOPED_TRACE(k);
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

// The stored oracle (tests/oracle/complex_lik.txt, made by make_complex_lik.py with scipy's
// expm from the rates "vlinks &" prints): the same rates, P(t) within 1e-9 from the eigen
// decomposition and 1e-6 by the Pade exponential, within 1e-3 from the buffers (with
// "xprecision" within 0.6 times the error of the linear interpolation), stationary priors of mutual complexes, and the same answer on detailed balance.
struct lik_oracle_case {
    std::string name, commands;
    int mutual = 0;
    std::vector<std::vector<double>> rates;
    std::vector<double> lengths;
    std::vector<std::vector<std::vector<double>>> probs;
    std::vector<double> stationary;
    int reversible = 0;
};

std::vector<double> double_row(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    return row;
}

std::vector<lik_oracle_case> read_lik_oracle() {
    std::ifstream in(test::repo_dir() + "/tests/oracle/complex_lik.txt");
    std::vector<lik_oracle_case> cases;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            cases.emplace_back();
            cases.back().name = line.substr(5);
        } else if (line.rfind("commands ", 0) == 0) {
            cases.back().commands = line.substr(9);
        } else if (line.rfind("mutual ", 0) == 0) {
            cases.back().mutual = std::stoi(line.substr(7));
        } else if (line.rfind("states ", 0) == 0) {
            n = std::stoi(line.substr(7));
        } else if (line == "rates") {
            for (int r = 0; r < n && std::getline(in, line); ++r)
                cases.back().rates.push_back(double_row(line));
        } else if (line.rfind("length ", 0) == 0) {
            cases.back().lengths.push_back(std::stod(line.substr(7)));
            cases.back().probs.emplace_back();
            for (int r = 0; r < n && std::getline(in, line); ++r)
                cases.back().probs.back().push_back(double_row(line));
        } else if (line == "stationary") {
            std::getline(in, line);
            cases.back().stationary = double_row(line);
        } else if (line.rfind("reversible ", 0) == 0) {
            cases.back().reversible = std::stoi(line.substr(11));
        }
    }
    return cases;
}

// The largest difference from the stored P(t) over the lengths.
double largest_error(const lik_oracle_case& c) {
    double worst = 0;
    for (size_t l = 0; l < c.lengths.size(); ++l) {
        xlik_fill_prob_matrix(0, c.lengths[l]);
        const auto& want = c.probs[l];
        for (size_t i = 0; i < want.size(); ++i)
            for (size_t j = 0; j < want.size(); ++j)
                worst = std::max(worst, std::fabs(xprob[0][i][j] - want[i][j]));
    }
    return worst;
}

TEST_F(XlikPacked, StoredProbabilities) {
    std::vector<lik_oracle_case> cases = read_lik_oracle();
    ASSERT_EQ(cases.size(), 5u);
    for (const lik_oracle_case& c : cases) {
        SCOPED_TRACE(c.name);
        commands("xlinks=4; " + c.commands);
        const int S = static_cast<int>(c.rates.size());
        struct route {
            int pade, buffers, precision;
            double tol;
            const char* name;
        } routes[] = {{0, 0, 0, 1e-9, "eigen"}, {1, 0, 0, 1e-6, "pade"},
                      {0, 30, 0, 1e-3, "buffers"}, {0, 30, 1, 1e-3, "buffers, xprecision"}};
        double linear_error = 0;
        for (const route& r : routes) {
            ram_unlock(&opttag);
            always_use_Pade = r.pade;
            buffer_probmat = r.buffers;
            xprecision = r.precision;
            prepare_lik_packing(0);
            ASSERT_EQ(inappnucs, 1);
            ASSERT_EQ(xnuc[0].num_states, S);
            for (int i = 0; i < S; ++i)
                for (int j = 0; j < S; ++j) EXPECT_NEAR(xlqmat[0][i][j], c.rates[i][j], 1e-12);
            // a failed decomposition (complex eigenvalues) falls back on the Pade exponential
            const bool eigen = exp_with_eigens && exp_with_eigens[0];
            const double err = largest_error(c);
            EXPECT_LE(err, !r.buffers && !r.pade && !eigen ? 1e-6 : r.tol) << r.name;
            // the refined interpolation takes off about half of the linear one's error
            if (r.precision) {
                EXPECT_LE(err, 0.6 * linear_error) << r.name;
            }
            if (r.buffers && !r.precision) linear_error = err;
            if (c.mutual && !r.pade) {
                for (int s = 0; s < S; ++s) EXPECT_NEAR(xpriors[0][s], c.stationary[s], 1e-9);
            }
            // (under Pade the priors, P(6) from the first combination, are not quite stationary)
            xlik_fill_prob_matrix(0, 0.3);
            if (!r.pade) {
                EXPECT_EQ(is_not_time_reversible(0), c.reversible ? 0 : 1) << r.name;
            }
        }
        xprecision = 0;
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
    }
}

// Random complexes of five binary characters (inapplicability rules, rules on two superordinates,
// son conditions), packed for likelihood: every rate is 0 or more and every row of Q sums to
// 0, the priors are a distribution, and the rows of P(t) sum to 1.
TEST_F(XlikPacked, RandomComplexesGiveProperTables) {
    std::mt19937 gen(65);
    const char* const xread =
        "xlinks=4; xread 5 6 A 01001 B 10011 C 11110 D 00101 E 11100 F 01010;";
    int checked = 0;
    for (int round = 0; round < 30; ++round) {
        std::uniform_int_distribution<int> ch(0, 4), st(0, 1), kind(0, 2);
        std::string rules = "xlinks ";
        for (int r = 0; r < 3; ++r) {
            int a = ch(gen), b = ch(gen), c = ch(gen);
            if (a == b || b == c || a == c) continue;
            const std::string A = std::to_string(a), B = std::to_string(b), C = std::to_string(c);
            switch (kind(gen)) {
            case 0: rules += A + ":" + std::to_string(st(gen)) + " <" + B + " -> "; break;
            case 1: rules += A + ":" + std::to_string(st(gen)) + " & " + C + ":1 - <" + B + " -> "; break;
            default: rules += A + ":1 { " + B + " 0 | " + C + " 1 } "; break;
            }
        }
        if (rules == "xlinks ") continue;
        SCOPED_TRACE(rules);
        bool ok;
        test::run_commands(xread + rules + ";", &ok);
        pack_for_xlik = 1;
        inbground = 0;  // an error ends the packing, not the process
        ok = framed_call(
            [](void*) {
                ram_unlock(&opttag);
                pack_for_a_search = 0;
                inappnucs = 0;
                inapstate_is = 1u << (8 * celldim - 1);
                must_chk_triang = 1;
                skip_trian_check = 1;
                pack_complexes_driver();
            },
            nullptr);
        inbground = 1;
        pack_for_xlik = 0;
        skip_trian_check = 0;
        if (ok) {
            for (int k = 0; k < inappnucs; ++k) {
                const int S = xnuc[k].num_states;
                double priors = 0;
                for (int i = 0; i < S; ++i) {
                    double row = 0;
                    for (int j = 0; j < S; ++j) {
                        if (i != j) {
                            EXPECT_GE(xlqmat[k][i][j], 0.0);
                        }
                        row += xlqmat[k][i][j];
                    }
                    EXPECT_NEAR(row, 0.0, 1e-12);
                    EXPECT_GE(xpriors[k][i], 0.0);
                    priors += xpriors[k][i];
                }
                EXPECT_NEAR(priors, 1.0, 1e-7);
                for (double t : {0.05, 0.3, 1.6}) row_sums(k, t, 1e-6);
                ++checked;
            }
        }
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
    }
    EXPECT_GT(checked, 10);
}

}  // namespace
