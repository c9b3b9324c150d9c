// The Fermat point of three positions: the guard rules (missing, coincident, wide angle,
// collinear), the equilateral and right-angled cases worked by hand, the plane 3-D case
// against the 2-D one, and the least distance sum on random triangles.
#include "landmarks/landmarks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace zem {
namespace {

constexpr double M = LM_MISSING;

double sum_to(const double* f, lm_point3 a, lm_point3 b, lm_point3 c, bool three) {
    auto d = [&](lm_point3 p) {
        return lm_distance_3d(f[0], f[1], three ? f[2] : 0, p.x, p.y, three ? p.z : 0);
    };
    return d(a) + d(b) + d(c);
}

struct fermat_case {
    const char* what;
    lm_point3 a, b, c;
    double x, y;
};

TEST(Fermat, HandWorkedCasesIn2DAnd3D) {
    const double h = std::sqrt(3.0) / 2;
    const fermat_case cases[] = {
        {"two missing give the third", {M, M, M}, {M, M, M}, {3, 4, 0}, 3, 4},
        {"A and C missing give B", {M, M, M}, {1, 2, 0}, {M, M, M}, 1, 2},
        {"one missing gives the midpoint", {0, 0, 0}, {M, M, M}, {4, 2, 0}, 2, 1},
        {"C missing: midpoint of A and B", {0, 0, 0}, {2, 4, 0}, {M, M, M}, 1, 2},
        {"coincident points", {1, 1, 0}, {5, 0, 0}, {1, 1, 0}, 1, 1},
        {"equilateral: its centre", {0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, 0.5, h / 3},
        {"angle above 120 degrees: that vertex", {0, 0, 0}, {10, 0, 0}, {5, 1, 0}, 5, 1},
        {"collinear: the middle one", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, 1, 0},
        {"right angle", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, 1, -0.57735},
    };
    for (const auto& k : cases) {
        double r2[3] = {9, 9, 7};
        fermat_scale = 10;
        fermat_point_2d(r2, k.a, k.b, k.c);
        EXPECT_NEAR(r2[0], k.x, 1e-5) << k.what;
        EXPECT_NEAR(r2[1], k.y, 1e-5) << k.what;
        EXPECT_EQ(r2[2], 7) << "the 2-D form keeps z: " << k.what;
        // The same triangle in the plane z = 3 gives the same x and y and that z.
        auto lift = [](lm_point3 p) { return lm_point3{p.x, p.y, p.x < -1e6 ? p.z : 3.0}; };
        double r3[3] = {0, 0, 3};
        fermat_point_3d(r3, lift(k.a), lift(k.b), lift(k.c));
        EXPECT_NEAR(r3[0], k.x, 1e-5) << k.what;
        EXPECT_NEAR(r3[1], k.y, 1e-5) << k.what;
        if (k.x > -1e6) {
            EXPECT_NEAR(r3[2], 3, 1e-9) << k.what;
        }
    }
}

TEST(Fermat, ThreeMissingGiveAMissingPointAndNearlyEqualCoordinatesCountAsEqual) {
    double r[3] = {0, 0, 0};
    fermat_scale = 1;
    fermat_point_2d(r, {M, M, M}, {M, M, M}, {M, M, M});
    EXPECT_LT(r[0], LM_MISSING_BELOW);
    // Within 1e-12 of the scale the two points are one (A takes B's x): the result is that
    // point.
    fermat_scale = 1000;
    fermat_point_2d(r, {1, 1, 0}, {1 + 1e-10, 1, 0}, {5, 9, 0});
    EXPECT_EQ(r[0], 1 + 1e-10);
    EXPECT_EQ(r[1], 1);
}

TEST(Fermat, LeastDistanceSumOnRandomTriangles) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int i = 0; i < 300; ++i) {
        lm_point3 a{u(gen), u(gen), u(gen)}, b{u(gen), u(gen), u(gen)}, c{u(gen), u(gen), u(gen)};
        fermat_scale = 150;
        for (bool three : {false, true}) {
            double r[3] = {a.x, a.y, three ? a.z : 0};
            if (three)
                fermat_point_3d(r, a, b, c);
            else
                fermat_point_2d(r, a, b, c);
            double s = sum_to(r, a, b, c, three);
            // No small step from the result shortens the sum.
            for (int axis = 0; axis < (three ? 3 : 2); ++axis)
                for (double step : {-1e-3, 1e-3}) {
                    double q[3] = {r[0], r[1], r[2]};
                    q[axis] += step;
                    EXPECT_GE(sum_to(q, a, b, c, three) + 1e-7, s) << i << " three=" << three;
                }
        }
    }
}

// In 3-D a construction that leaves +-1e7 gives way to a coordinate search from the centroid,
// and the result record's value on entry is kept when its distance sum is the smaller.
TEST(Fermat, BeyondTheRangeTheSearchRunsAndKeepsABetterEntryValue) {
    const double base = 1e7;
    const lm_point3 a{base, 0, 0}, b{base + 2, 0, 0}, c{base + 1, -1, 0};
    const double best[3] = {base + 1, -1 / std::sqrt(3.0), 0};
    fermat_scale = 2;
    double r[3] = {0, 0, 0};  // far off: the search's point is taken
    fermat_point_3d(r, a, b, c);
    EXPECT_NEAR(r[0], best[0], 1e-3);
    EXPECT_NEAR(r[1], best[1], 1e-3);
    EXPECT_NEAR(r[2], 0, 1e-3);
    EXPECT_LE(sum_to(r, a, b, c, true), sum_to(best, a, b, c, true) + 1e-6);
    // The least-sum point itself as the entry value: the search ends a little off it (within
    // its tolerance), so the entry value is kept as it was.
    double k[3] = {best[0], best[1], best[2]};
    fermat_point_3d(k, a, b, c);
    EXPECT_EQ(k[0], best[0]);
    EXPECT_EQ(k[1], best[1]);
    EXPECT_EQ(k[2], best[2]);
}

}  // namespace
}  // namespace zem
