// The small shared routines of the settings family: binomial coefficients (including ones
// large enough to go through the scaling of the running product) and the comparison by
// operator that group criteria use.
#include "interp/settings_cmds.h"
#include <cmath>
#include <gtest/gtest.h>

namespace zem {

TEST(BinomialCoefficient, SmallValuesAreExact) {
    EXPECT_DOUBLE_EQ(binomial_coefficient(2, 5), 10.0);
    EXPECT_DOUBLE_EQ(binomial_coefficient(1, 7), 7.0);
    EXPECT_DOUBLE_EQ(binomial_coefficient(5, 5), 1.0);
    EXPECT_DOUBLE_EQ(binomial_coefficient(3, 10), 120.0);
}

TEST(BinomialCoefficient, LargeProductsAreScaled) {
    // 40 * 39 * ... * 21 is far above 1e10, so the product is rescaled several times.
    double expected = std::exp(std::lgamma(41.0) - std::lgamma(21.0) - std::lgamma(21.0));
    EXPECT_NEAR(binomial_coefficient(20, 40) / expected, 1.0, 1e-9);
    EXPECT_NEAR(binomial_coefficient(10, 60) / 75394027566.0, 1.0, 1e-9);
}

TEST(CompareByOperator, EachOperator) {
    struct row {
        int op;
        double a, b, x;
        int want;
    } rows[] = {
        {'=', 2, 0, 2, 1},   {'=', 2, 0, 3, 0},   {'<', 2, 0, 1, 1}, {'<', 2, 0, 2, 0},
        {'>', 2, 0, 3, 1},   {'>', 2, 0, 2, 0},   {'[', 2, 0, 2, 1}, {'[', 2, 0, 3, 0},
        {']', 2, 0, 2, 1},   {']', 2, 0, 1, 0},   {'(', 1, 3, 1, 1}, {'(', 1, 3, 3, 1},
        {'(', 1, 3, 3.5, 0}, {'(', 1, 3, 0.5, 0}, {'!', 2, 0, 2, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(compare_by_operator(r.op, r.a, r.b, r.x), r.want)
            << static_cast<char>(r.op) << " a=" << r.a << " b=" << r.b << " x=" << r.x;
}

}  // namespace zem
