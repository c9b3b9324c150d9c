// The two-point Steiner estimate: a degenerate junction of one point, the length returned
// against the one recomputed from the written points and against the first start alone, the
// symmetric junction worked by hand, and the geometric median of four points.
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include <gtest/gtest.h>
#include <cmath>

namespace zem {
namespace {

double dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
}

land_point_rec frame_of(double lo, double hi) {
    land_point_rec r{};
    r.dims = 2;
    r.xmin = r.ymin = lo;
    r.xmax = r.ymax = hi;
    r.maxdist = hi - lo;
    fermatpoint = fermat_point_2d;
    fermat_scale = r.maxdist;
    return r;
}

TEST(LmSteiner2, OnePointGivesLengthZero) {
    land_point_rec r = frame_of(0, 10);
    double p[3] = {3, 4, 0}, s1[3] = {9, 9, 0}, s2[3] = {9, 9, 0};
    EXPECT_NEAR(lm_steiner2_tree(&r, s1, s2, p, p, p, p), 0.0, 1e-12);
    EXPECT_NEAR(dist(s1, p), 0.0, 1e-12);
    EXPECT_NEAR(dist(s2, p), 0.0, 1e-12);
}

TEST(LmSteiner2, LengthMatchesThePointsAndBeatsTheFirstStart) {
    land_point_rec r = frame_of(-10, 20);
    double a[3] = {0, 0, 0}, b[3] = {0, 4, 0}, u[3] = {12, -1, 0}, v[3] = {11, 6, 0};
    double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
    double len = lm_steiner2_tree(&r, s1, s2, a, b, u, v);
    double again = dist(a, s1) + dist(b, s1) + dist(s1, s2) + dist(s2, u) + dist(s2, v);
    EXPECT_NEAR(len, again, 1e-12);
    double m1[3] = {0, 2, 0}, m2[3] = {0, 0, 0};
    EXPECT_LE(len, lm_steiner2_rounds(2, 1, m1, m2, a, b, u, v) + 1e-12);
    // The ends of a 4 x 2 rectangle, joined short side to short side: the Steiner tree of its
    // corners, whose Steiner points lie on the middle line.
    double a2[3] = {0, 0, 0}, b2[3] = {0, 2, 0}, u2[3] = {4, 0, 0}, v2[3] = {4, 2, 0};
    double t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
    double l2 = lm_steiner2_tree(&r, t1, t2, a2, b2, u2, v2);
    // Each end pair meets its Steiner point at 120 degrees: 4 x (1/cos 30) + (4 - 2 tan 30).
    double exact = 4 / std::cos(M_PI / 6) + 4 - 2 * std::tan(M_PI / 6);
    EXPECT_NEAR(l2, exact, 1e-3);
    EXPECT_NEAR(t1[1], 1.0, 1e-3);
    EXPECT_NEAR(t2[1], 1.0, 1e-3);
}

TEST(LmSteiner2, GeometricMedianOfFourPoints) {
    land_point_rec r = frame_of(0, 10);
    double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, u[3] = {0, 10, 0}, v[3] = {10, 10, 0};
    double p[3] = {1, 1, 0};
    lm_weber_point4(&r, p, a, b, u, v);
    // The pattern search stops once a step worsens the sum by less than 0.0001: near the
    // centre, not on it.
    EXPECT_NEAR(p[0], 5, 0.05);
    EXPECT_NEAR(p[1], 5, 0.05);
    EXPECT_NEAR(lm_weber_sum4(p, a, b, u, v), 4 * std::sqrt(50.0), 1e-3);
    // An implausibly long median sum puts the entry point back.
    land_point_rec big = frame_of(0, 3e8);
    double A[3] = {0, 0, 0}, B[3] = {3e8, 0, 0}, U[3] = {0, 3e8, 0}, V[3] = {3e8, 3e8, 0};
    double q[3] = {7, 8, 0};
    lm_weber_point4(&big, q, A, B, U, V);
    EXPECT_EQ(q[0], 7);
    EXPECT_EQ(q[1], 8);
}

}  // namespace
}  // namespace zem
