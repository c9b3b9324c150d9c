// The two-point Steiner estimate: a degenerate junction of one point, the length returned
// against the one recomputed from the written points and against the first start alone, the
// symmetric junction worked by hand, the geometric median of four points, and lengths in 2-D
// and 3-D against the shortest placement found by brute force on ever finer grids.
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include <gtest/gtest.h>
#include <algorithm>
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

// The shortest five-branch tree A,B - S1 - S2 - U,V by brute force: the length is convex in
// (S1, S2), so a grid of g points per coordinate around the best so far, shrunk tenfold each
// round, closes in on the optimum.
double brute_steiner2(int dims, const double* a, const double* b, const double* u,
                      const double* v) {
    auto d = [dims](const double* p, const double* q) {
        double s = 0;
        for (int i = 0; i < dims; ++i) s += (p[i] - q[i]) * (p[i] - q[i]);
        return std::sqrt(s);
    };
    double lo = 1e300, hi = -1e300;
    for (const double* p : {a, b, u, v})
        for (int i = 0; i < dims; ++i) lo = std::min(lo, p[i]), hi = std::max(hi, p[i]);
    const int g = dims == 2 ? 24 : 8, nvar = 2 * dims;
    double centre[6], step = (hi - lo) / (g - 1);
    for (int i = 0; i < nvar; ++i) centre[i] = lo + (hi - lo) / 2;
    double best = 1e300;
    for (int round = 0, rounds = dims == 2 ? 7 : 10; round < rounds; ++round) {
        double found[6];
        long total = 1;
        for (int i = 0; i < nvar; ++i) total *= g;
        for (long code = 0; code < total; ++code) {
            double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0}, x[6];
            long c = code;
            for (int i = 0; i < nvar; ++i, c /= g) x[i] = centre[i] + (c % g - (g - 1) / 2.0) * step;
            for (int i = 0; i < dims; ++i) s1[i] = x[i], s2[i] = x[dims + i];
            double len = d(a, s1) + d(b, s1) + d(s1, s2) + d(s2, u) + d(s2, v);
            if (len < best) {
                best = len;
                std::copy(x, x + nvar, found);
            }
        }
        std::copy(found, found + nvar, centre);
        step /= dims == 2 ? 8 : 3;
    }
    return best;
}

TEST(LmSteiner2, LengthsAgainstBruteForce) {
    struct junction {
        int dims;
        double a[3], b[3], u[3], v[3];
    };
    const junction cases[] = {
        {2, {0, 0, 0}, {0, 4, 0}, {12, -1, 0}, {11, 6, 0}},    // two clear Steiner points
        {2, {0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}},       // crossed pairs: S1 = S2
        {2, {1, 1, 0}, {2, 1, 0}, {1.5, 7, 0}, {9, 3, 0}},     // a short and a long pair
        {3, {0, 0, 0}, {0, 4, 1}, {6, 1, 3}, {5, 3, -2}},      // out of any plane
        {3, {0, 0, 0}, {1, 0, 0}, {0, 5, 5}, {1, 5, 5}},       // two tight pairs far apart
    };
    for (const junction& j : cases) {
        land_point_rec r{};
        r.dims = j.dims;
        r.xmin = r.ymin = r.zmin = 1e8;
        r.xmax = r.ymax = r.zmax = -1e8;
        for (const double* p : {j.a, j.b, j.u, j.v}) {
            r.xmin = std::min(r.xmin, p[0]), r.xmax = std::max(r.xmax, p[0]);
            r.ymin = std::min(r.ymin, p[1]), r.ymax = std::max(r.ymax, p[1]);
            r.zmin = std::min(r.zmin, p[2]), r.zmax = std::max(r.zmax, p[2]);
        }
        r.maxdist = 20;
        fermatpoint = j.dims == 2 ? fermat_point_2d : fermat_point_3d;
        fermat_scale = r.maxdist;
        double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
        double len = lm_steiner2_tree(&r, s1, s2, j.a, j.b, j.u, j.v);
        double opt = brute_steiner2(j.dims, j.a, j.b, j.u, j.v);
        SCOPED_TRACE(testing::Message() << "junction of A = (" << j.a[0] << ", " << j.a[1]
                                        << ", " << j.a[2] << "), " << j.dims << "-D");
        // A heuristic: never shorter than the optimum, and here within a hundred-thousandth.
        EXPECT_GE(len, opt - 1e-6);
        EXPECT_LE(len, opt * (1 + 1e-5));
    }
}

}  // namespace
}  // namespace zem
