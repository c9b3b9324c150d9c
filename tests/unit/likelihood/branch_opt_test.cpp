// The joint move of a node's three branches under the Mkv correction. Three tips of two states
// around one node, with characters that vary on one branch each: the terms are built from the
// tips' vectors as the calculators build them, and the correction is taken by one row of the
// invariant patterns for all (mkv 1) and by character (mkv 2; climbed where the scratch for its
// terms is given, scanned where not), which agree here. The move must leave lengths that beat
// the start and where no branch alone gains any more.
#include "likelihood/branch_opt.h"
#include "engine/kernels.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace zem;

namespace {

struct star_terms {
    std::vector<double> store;
    node_terms t;
    // patterns[i] the states of the three tips for character i, of weight weights[i]
    star_terms(const std::vector<std::vector<int>>& patterns, const std::vector<double>& weights,
               int mkv, bool scratch = true) {
        const int n = static_cast<int>(patterns.size());
        store.assign(static_cast<size_t>(n) * 22, 0.0);
        double* p = store.data();
        for (int s = 0; s < 8; ++s, p += n) t.c[s] = p;
        for (int s = 0; s < 8; ++s, p += n) t.v[s] = p;
        t.rate = p;
        t.w = p + n;
        t.a = p + 2 * n;
        t.b = p + 3 * n;
        if (scratch) {
            t.va = p + 4 * n;
            t.vb = p + 5 * n;
        }
        t.n = n;
        t.mkv = mkv;
        const double f[2] = {0.5, 0.5};
        auto coefs = [&](const int* states, bool normalise, double out[8]) {
            double tip[3][2];
            const double* vec[3];
            for (int l = 0; l < 3; ++l) {
                tip[l][0] = states[l] == 0;
                tip[l][1] = states[l] == 1;
                vec[l] = tip[l];
            }
            node_row_coefs(2, f, f, vec, normalise, out);
        };
        double invariant[8] = {};
        for (int st = 0; st < 2; ++st) {
            const int same[3] = {st, st, st};
            double out[8];
            coefs(same, false, out);
            for (int s = 0; s < 8; ++s) invariant[s] += out[s];
        }
        for (int i = 0; i < n; ++i) {
            double out[8];
            coefs(patterns[i].data(), false, out);
            for (int s = 0; s < 8; ++s) {
                t.c[s][i] = out[s];
                t.v[s][i] = mkv == 2 ? invariant[s] : 0;
            }
            t.rate[i] = 2;
            t.w[i] = weights[i];
        }
        if (mkv == 1) {
            for (int s = 0; s < 8; ++s) t.inv[s] = invariant[s];
            t.inv_rate = 2;
        }
    }
};

TEST(BranchOpt, JointMoveUnderMkvReachesAPeak) {
    const std::vector<std::vector<int>> patterns = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    const std::vector<double> weights = {3, 1, 2, 1};
    struct {
        int mkv;
        bool scratch;
    } cases[] = {{1, false}, {2, true}, {2, false}};
    double found[3][3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        star_terms terms(patterns, weights, cases[k].mkv, cases[k].scratch);
        const node_terms& t = terms.t;
        const bool free[3] = {true, true, true};
        double len[3] = {0.01, 0.01, 2.0};
        const double start = node_terms_loglik(t, len);
        ASSERT_TRUE(best_node_lengths(t, len, free, 1e-8, 20));
        const double best = node_terms_loglik(t, len);
        EXPECT_GT(best, start + 1e-3);
        for (int l = 0; l < 3; ++l) {
            found[k][l] = len[l];
            for (double step : {-1e-3, 1e-3}) {
                double near[3] = {len[0], len[1], len[2]};
                near[l] += step;
                EXPECT_LE(node_terms_loglik(t, near), best + 1e-9) << "branch " << l;
            }
        }
    }
    for (int l = 0; l < 3; ++l) {
        EXPECT_NEAR(found[0][l], found[1][l], 1e-5);
        EXPECT_NEAR(found[0][l], found[2][l], 1e-5);
    }
}

// A fixed branch stays where it is, and a node whose branches are all fixed does not move.
TEST(BranchOpt, JointMoveUnderMkvKeepsFixedBranches) {
    star_terms terms({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {2, 2, 1}, 2, true);
    double len[3] = {0.2, 0.2, 0.2};
    const bool some[3] = {true, false, true};
    ASSERT_TRUE(best_node_lengths(terms.t, len, some, 1e-8, 20));
    EXPECT_EQ(len[1], 0.2);
    const bool none[3] = {false, false, false};
    double kept[3] = {0.2, 0.2, 0.2};
    EXPECT_FALSE(best_node_lengths(terms.t, kept, none, 1e-8, 20));
    EXPECT_EQ(kept[0], 0.2);
}

// Characters that repeat earlier ones (same) read their first's values: with same given, the
// node's value, its joint move and one branch's best x are those computed character by
// character, to the bit, and so is the joint move at every kernel level. Hundreds of characters
// take the products of the grid out of range, and weights of 2 join them one by one.
TEST(BranchOpt, RepeatedCharactersReadTheirFirsts) {
    const std::vector<std::vector<int>> kinds = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {1, 1, 0}, {0, 0, 0}, {1, 0, 1}};
    std::vector<std::vector<int>> patterns;
    std::vector<double> weights;
    std::vector<int> same;
    for (int i = 0; i < 600; ++i) {
        const int kind = (i * 7 + i / 5) % 6;
        // the first character of each kind is computed, later ones repeat it
        int first = -1;
        for (int j = 0; j < i && first < 0; ++j)
            if (patterns[static_cast<size_t>(j)] == kinds[static_cast<size_t>(kind)]) first = j;
        patterns.push_back(kinds[static_cast<size_t>(kind)]);
        weights.push_back(i % 13 == 0 ? 2 : 1);
        same.push_back(first);
    }
    for (int mkv : {0, 2}) {
        SCOPED_TRACE(mkv);
        star_terms plain(patterns, weights, mkv), repeated(patterns, weights, mkv);
        repeated.t.same = same.data();
        for (const double len : {1e-6, 0.05, 0.4, 3.0}) {
            const double at[3] = {len, 2 * len, 0.3};
            EXPECT_EQ(node_terms_loglik(repeated.t, at), node_terms_loglik(plain.t, at));
        }
        const bool free[3] = {true, true, true};
        double a[3] = {0.01, 0.01, 2.0}, b[3] = {0.01, 0.01, 2.0};
        EXPECT_EQ(best_node_lengths(repeated.t, a, free, 1e-8, 20),
                  best_node_lengths(plain.t, b, free, 1e-8, 20));
        for (int l = 0; l < 3; ++l) EXPECT_EQ(a[l], b[l]) << "branch " << l;
        // the grid's products taken two or four at a time: the same move at every level
        // the processor runs
        const int level = kernel_level;
        for (int k = 0; k < KL_NUM; ++k) {
            if (!set_kernel_level(k)) continue;
            double c[3] = {0.01, 0.01, 2.0};
            best_node_lengths(repeated.t, c, free, 1e-8, 20);
            for (int l = 0; l < 3; ++l)
                EXPECT_EQ(c[l], a[l]) << kernel_level_names[k] << " branch " << l;
        }
        set_kernel_level(level);
        if (mkv) continue;
        // one branch: a + b x of branch 0 with the others at 0.2
        std::vector<double> ca(patterns.size()), cb(patterns.size());
        for (size_t i = 0; i < patterns.size(); ++i) {
            double c[8];
            for (int s = 0; s < 8; ++s) c[s] = plain.t.c[s][i];
            const double e = std::exp(-2 * 0.2);
            ca[i] = c[0] + c[2] * e + c[4] * e + c[6] * e * e;
            cb[i] = c[1] + c[3] * e + c[5] * e + c[7] * e * e;
        }
        for (const double x0 : {0.1, 0.5, 0.99})
            EXPECT_EQ(best_linear_x(ca.data(), cb.data(), weights.data(),
                                    static_cast<int>(ca.size()), 1e-9, x0, same.data()),
                      best_linear_x(ca.data(), cb.data(), weights.data(),
                                    static_cast<int>(ca.size()), 1e-9, x0));
    }
}

}  // namespace

// The sum of logarithms as a running product: thousands of small factors (whose plain product
// underflows), factors too small to multiply in, weights other than 1, and a factor of 0.
TEST(BranchOpt, LogProductSumsLogarithms) {
    struct factor {
        double p, w;
    };
    std::vector<factor> factors;
    for (int i = 0; i < 3000; ++i) factors.push_back({1e-3 * (1 + i % 7), 1});
    factors.push_back({1e-120, 1});
    factors.push_back({0.25, 3});
    factors.push_back({1e-200, 2});
    log_product sum;
    double expected = 0;
    for (const factor& f : factors) {
        sum.add(f.p, f.w);
        expected += f.w * std::log(f.p);
    }
    EXPECT_NEAR(sum.value(), expected, 1e-9 * std::fabs(expected));
    sum.add(0.0);
    EXPECT_EQ(sum.value(), -HUGE_VAL);
}
