// Interpolation in tables of doubles. Plan: exact hits, the straight lines before, inside the
// first segment and beyond the end; tables too flat or too straight for the curve; a concave
// table, where the curve lies between its chord and the next entry; the turn of a point.
#include "likelihood/interpolate.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace zem;

namespace {

TEST(Interpolate, ExactHitsAndTheLinesAtBothEnds) {
    const double y[] = {0, 1, 4, 9, 16, 25};
    EXPECT_EQ(interpolate_at(y, 6, 3.0), 9.0);
    EXPECT_DOUBLE_EQ(interpolate_at(y, 6, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(interpolate_at(y, 6, 7.5), 25 + 2.5 * 9);
    EXPECT_DOUBLE_EQ(interpolate_at(y, 6, 4.5), 20.5);  // the last segment has no fourth entry
    EXPECT_DOUBLE_EQ(interpolate_at(y, 2, 0.25), 0.25);
}

TEST(Interpolate, StraightWhereTheCurveIsNotDefined) {
    const double tiny[] = {0, 0.0001, 0.0004, 0.0009, 0.0002};
    EXPECT_DOUBLE_EQ(interpolate_at(tiny, 5, 1.5), 0.00025);
    const double line[] = {0, 1, 2, 3, 4};
    for (double x : {1.25, 1.5, 2.75}) EXPECT_NEAR(interpolate_at(line, 5, x), x, 1e-12) << x;
}

TEST(Interpolate, ConcaveTableLiesAboveItsChords) {
    double y[10];
    for (int h = 0; h < 10; ++h) y[h] = h / (3.0 + h);
    double v = interpolate_at(y, 10, 2.5);
    EXPECT_GT(v, (y[2] + y[3]) / 2);
    EXPECT_LT(v, y[3]);
    for (double x : {1.1, 3.7, 6.5, 7.9}) {
        double at = interpolate_at(y, 10, x);
        int i = static_cast<int>(x);
        EXPECT_GE(at, y[i] + (x - i) * (y[i + 1] - y[i]) - 1e-9) << x;
        EXPECT_LE(at, y[i + 1] + 1e-9) << x;
    }
}

TEST(Interpolate, TurnOfAPoint) {
    double x = -1, y = 1;
    rotate_point(&x, &y, 3.14159265358979 / 2);
    EXPECT_NEAR(x, -1, 1e-12);
    EXPECT_NEAR(y, -1, 1e-12);
    x = y = 0;
    rotate_point(&x, &y, 1.0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

}  // namespace
