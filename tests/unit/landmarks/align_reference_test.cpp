// The repeated-median estimators of the resistant fit: exact scale and turn of similar copies,
// turns across the negative and the positive x axis (differences of direction taken within
// half a turn), one landmark far out among eight, and coincident landmarks left out.
#include "landmarks/align.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <vector>

namespace zem {
namespace {

using pts = std::vector<std::array<double, 3>>;

pts lm_similar_copy(const pts& r, double s, double a, double dx, double dy) {
    pts t;
    for (const auto& p : r)
        t.push_back({s * (std::cos(a) * p[0] - std::sin(a) * p[1]) + dx,
                     s * (std::sin(a) * p[0] + std::cos(a) * p[1]) + dy, 0});
    return t;
}

const double(*lm_raw(const pts& v))[3] { return reinterpret_cast<const double(*)[3]>(v.data()); }

TEST(AlignRftra, ScaleAndTurnOfSimilarCopies) {
    // Directions of the reference near 0 and near pi: a turn of 0.2 either way takes some of
    // them across the x axis.
    const pts ref = {{0.5, 0.25, 0}, {2, 0.45, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 2, 0}, {-2, 2.1, 0},
                     {0, -1, 0}, {4, -0.1, 0}};
    std::vector<double> inner(ref.size()), outer(ref.size());
    const struct {
        double s, a;
    } cases[] = {{1, 0.2}, {1, -0.2}, {0.5, 3.0}, {2, -3.0}, {1.5, 1.2}, {1, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.a);
        pts t = lm_similar_copy(ref, k.s, k.a, 2, -1);
        int m = static_cast<int>(ref.size());
        EXPECT_NEAR(lmalign_rftra_scale(lm_raw(ref), lm_raw(t), m, inner.data(), outer.data()), 1 / k.s, 1e-12);
        EXPECT_NEAR(lmalign_rftra_angle(lm_raw(ref), lm_raw(t), m, inner.data(), outer.data()), -k.a, 1e-12);
    }
}

TEST(AlignRftra, OneLandmarkFarOutDoesNotMoveTheMedians) {
    const pts ref = {{0, 0, 0}, {2, 0.2, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 2, 0}, {0.5, -1, 0}, {2, 2, 0},
                     {-1, -1, 0}};
    pts t = lm_similar_copy(ref, 0.8, 0.7, -3, 2);
    t[3] = {40, -25, 0};
    std::vector<double> inner(8), outer(8);
    EXPECT_NEAR(lmalign_rftra_scale(lm_raw(ref), lm_raw(t), 8, inner.data(), outer.data()), 1 / 0.8, 1e-12);
    EXPECT_NEAR(lmalign_rftra_angle(lm_raw(ref), lm_raw(t), 8, inner.data(), outer.data()), -0.7, 1e-12);
}

// Two landmarks on one spot in the taxon give no ratio and no direction; the others decide.
TEST(AlignRftra, CoincidentLandmarksLeftOut) {
    const pts ref = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}};
    pts t = lm_similar_copy(ref, 2, 0.5, 0, 0);
    t[4] = t[0];
    std::vector<double> inner(5), outer(5);
    double s = lmalign_rftra_scale(lm_raw(ref), lm_raw(t), 5, inner.data(), outer.data());
    double a = lmalign_rftra_angle(lm_raw(ref), lm_raw(t), 5, inner.data(), outer.data());
    EXPECT_TRUE(std::isfinite(s));
    EXPECT_NEAR(a, -0.5, 0.3);
    // All on one spot: no ratio at all, the size stays; no direction, no turn.
    pts same(5, {1, 1, 0});
    EXPECT_EQ(lmalign_rftra_scale(lm_raw(ref), lm_raw(same), 5, inner.data(), outer.data()), 1.0);
    EXPECT_EQ(lmalign_rftra_angle(lm_raw(ref), lm_raw(same), 5, inner.data(), outer.data()), 0.0);
}

}  // namespace
}  // namespace zem
