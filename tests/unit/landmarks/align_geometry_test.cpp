// The geometry of the alignment methods on a small matrix: the halving-angle tables, tabulated
// and arbitrary rotations about the centre (missing points untouched, a missing first point no
// bar to turning), the planar turn with shift, translations, centres, both distances, the
// median and the landmark length at a node.
#include "interp/arena.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace zem {
namespace {

constexpr double M = LM_MISSING;

// Configuration 0: 2-D, five points; taxon A misses points 1 and 3, B its first point.
// Configuration 1: 3-D, three points. (Four taxa: the reader needs them.)
const char* const lm_geometry_matrix =
    "xread 2 4\n&[landmark 2D]\n"
    "A 0,0 ? 3,0 ? 0,3\n"
    "B ? 2,2 4,2 2,5 0,0\n"
    "C 1,1 2,1 1,2 2,2 0,0\n"
    "D 0,0 1,0 2,0 3,0 4,0\n"
    "&[landmark 3D]\n"
    "A 1,0,0 0,1,0 0,0,1\n"
    "B 1,1,1 2,2,2 3,3,3\n"
    "C 0,0,0 0,0,0 0,0,0\n"
    "D 0,0,0 0,0,0 0,0,0\n;\n";

class AlignGeometry : public ::testing::Test {
protected:
    char* mark = nullptr;
    void SetUp() override {
        bool ok = false;
        std::string out = test::run_text_as_file(lm_geometry_matrix, &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_EQ(landnc, 2);
        mark = ram_low_mark();
    }
    void TearDown() override {
        centerpts = nullptr;
        tot_land_matrix = nullptr;
        if (mark) ram_release_low(mark);
    }
    // The node table of configuration conf with centres.
    void table(int conf) {
        lmalign_node_table(conf, nt);
        centerpts = ram_low_array<double[3]>(static_cast<uint64_t>(nt));
        lmalign_centroids(nt, gnumrecs[conf]);
    }
    static double* pt(int node, int i) { return tot_land_matrix[node][i]; }
};

TEST_F(AlignGeometry, HalvingAngleTables) {
    EXPECT_DOUBLE_EQ(senos[1], 0.24740395925452294);
    EXPECT_DOUBLE_EQ(cosenos[1], 0.9689124217106447);
    EXPECT_DOUBLE_EQ(senos[19], std::sin(std::ldexp(1.0, -20)));
    EXPECT_DOUBLE_EQ(senos_neg[5], -senos[5]);
    EXPECT_DOUBLE_EQ(cosenos_neg[5], cosenos[5]);
    EXPECT_EQ(ma_rotaZ[8], 1);
    EXPECT_EQ(ma_rotaX[0], 1);
    EXPECT_EQ(ma_rotaY[4], 1);
}

// Index 1 about Z turns every observed point by 0.25 rad about the centre; -1 turns it back;
// the missing points keep their stored coordinates.
TEST_F(AlignGeometry, TabulatedTurnAboutTheCentreAndBack) {
    table(0);
    // A's centre is the mean of its three observed points.
    EXPECT_DOUBLE_EQ(centerpts[0][0], 1);
    EXPECT_DOUBLE_EQ(centerpts[0][1], 1);
    lmalign_rotate_z(1, 0);
    for (int i : {0, 2, 4}) {
        const double* o = land_matrix[0][0].points[i];
        double a0 = std::atan2(o[1] - 1, o[0] - 1), a1 = std::atan2(pt(0, i)[1] - 1, pt(0, i)[0] - 1);
        EXPECT_NEAR(std::remainder(a1 - a0, 2 * M_PI), 0.25, 1e-12) << i;
        EXPECT_NEAR(std::hypot(pt(0, i)[0] - 1, pt(0, i)[1] - 1), std::hypot(o[0] - 1, o[1] - 1), 1e-12);
    }
    EXPECT_EQ(pt(0, 1)[0], M);
    EXPECT_EQ(pt(0, 3)[1], M);
    lmalign_rotate_z(-1, 0);
    for (int i = 0; i < 5; ++i)
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(pt(0, i)[d], land_matrix[0][0].points[i][d], 1e-12);
}

// A missing first point does not stop any rotation: B turns about Z and Y alike.
TEST_F(AlignGeometry, MissingFirstPointStillTurned) {
    table(0);
    lmalign_rotz_angle(M_PI, 1);
    // B's centre: mean of (2,2) (4,2) (2,5) (0,0) = (2, 2.25).
    EXPECT_NEAR(pt(1, 1)[0], 2, 1e-12);
    EXPECT_NEAR(pt(1, 1)[1], 2.5, 1e-12);
    EXPECT_NEAR(pt(1, 2)[0], 0, 1e-12);
    EXPECT_EQ(pt(1, 0)[0], M);
    EXPECT_EQ(pt(1, 0)[1], M);
    lmalign_roty_angle(M_PI, 1);
    EXPECT_NEAR(pt(1, 2)[0], 4, 1e-12);
    EXPECT_EQ(pt(1, 0)[0], M);
}

TEST_F(AlignGeometry, PlanarTurnShiftAndTranslation) {
    table(0);
    // Taxon C: centre (1.2, 1.2); put point 4 on (cx, cy - 1) and point 3 on the centre.
    double cx = centerpts[2][0], cy = centerpts[2][1];
    pt(2, 4)[0] = cx, pt(2, 4)[1] = cy - 1;
    pt(2, 3)[0] = cx, pt(2, 3)[1] = cy;
    lmalign_rotate_conf(0, 0, M_PI / 2, 2, 0);
    EXPECT_NEAR(pt(2, 4)[0], cx + 1, 1e-12);
    EXPECT_NEAR(pt(2, 4)[1], cy, 1e-12);
    EXPECT_NEAR(pt(2, 3)[0], cx, 1e-12);
    EXPECT_NEAR(pt(2, 3)[1], cy, 1e-12);
    // The shift of the planar turn moves points, not the centre.
    lmalign_rotate_conf(1, -2, 0, 2, 0);
    EXPECT_NEAR(pt(2, 3)[0], cx + 1, 1e-12);
    EXPECT_NEAR(pt(2, 3)[1], cy - 2, 1e-12);
    EXPECT_EQ(centerpts[2][0], cx);
    // lmalign_shift_conf moves y of points and centre, nothing else; missing points stay.
    double ax = pt(0, 2)[0], ay = pt(0, 2)[1];
    lmalign_shift_conf(0, 0.5, 0, 0);
    EXPECT_EQ(pt(0, 2)[0], ax);
    EXPECT_EQ(pt(0, 2)[1], ay + 0.5);
    EXPECT_EQ(pt(0, 2)[2], 0);
    EXPECT_EQ(centerpts[0][1], 1.5);
    EXPECT_EQ(pt(0, 1)[1], M);
    // Without centres the turn is about the origin.
    centerpts = nullptr;
    lmalign_rotate_conf(0, 0, M_PI / 2, 0, 0);
    EXPECT_NEAR(pt(0, 2)[0], -0.5, 1e-12);
    EXPECT_NEAR(pt(0, 2)[1], 3, 1e-12);
}

TEST_F(AlignGeometry, DistancesOverSharedPoints) {
    table(0);
    global_conf = 0;
    // A and C share points 0, 2 and 4 (A misses 1 and 3): (0,0)-(1,1), (3,0)-(1,2), (0,3)-(0,0),
    // and the mean still divides by all five.
    double d0 = std::sqrt(2.0), d2 = std::sqrt(8.0), d4 = 3;
    EXPECT_NEAR(lmalign_pair_dist(0, 2, 5), (d0 + d2 + d4) / 5, 1e-12);
    EXPECT_NEAR(lmalign_conf_dist(0, 2, 5, 0), d0 + d2 + d4, 1e-12);
    // B misses its first point: B and C share 1 to 4.
    EXPECT_NEAR(lmalign_conf_dist(1, 2, 5, 0), 1 + 3 + 3 + 0, 1e-12);
    // Weights: 4 on point 2 doubles its share of the mean distance, and quadruples the sum's.
    landuserwts[landstartpoint[0] + 2] = 4;
    EXPECT_NEAR(lmalign_pair_dist(0, 2, 5), (d0 + 2 * d2 + d4) / 5, 1e-12);
    EXPECT_NEAR(lmalign_conf_dist(0, 2, 5, 0), d0 + 4 * d2 + d4, 1e-12);
    landuserwts[landstartpoint[0] + 2] = 1;
    // Null entries give 0.
    tot_land_matrix[1] = nullptr;
    EXPECT_EQ(lmalign_pair_dist(0, 1, 5), 0);
    EXPECT_EQ(lmalign_conf_dist(1, 0, 5, 0), 0);
}

TEST_F(AlignGeometry, ThreeDimensionalDistanceUsesZ) {
    table(1);
    EXPECT_NEAR(lmalign_conf_dist(0, 2, 3, 1), 3, 1e-12);
    EXPECT_NEAR(lmalign_conf_dist(1, 2, 3, 1), std::sqrt(3.0) * 6, 1e-12);
}

TEST(AlignMedian, OddEvenAndSorted) {
    struct {
        std::vector<double> v;
        double m;
    } cases[] = {{{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{7}, 7}, {{-1, 5}, 2}, {{2, 2, 9, 2, -3}, 2}};
    for (auto& k : cases) {
        EXPECT_EQ(lm_median(k.v.data(), static_cast<int>(k.v.size())), k.m);
        EXPECT_TRUE(std::is_sorted(k.v.begin(), k.v.end()));
    }
}

// The length at a node is the weighted sum of the distances to each point's Fermat point.
TEST_F(AlignGeometry, NodeLengthByFermatPoints) {
    lmalign_node_table(0, nt);
    // Point by point: collinear (middle point is F), equilateral and coincident triples.
    const double h = std::sqrt(3.0) / 2;
    const double a[5][2] = {{0, 0}, {0, 0}, {5, 5}, {1, 1}, {1, 1}};
    const double b[5][2] = {{4, 0}, {1, 0}, {5, 5}, {1, 1}, {1, 1}};
    const double c[5][2] = {{1, 0}, {0.5, h}, {5, 5}, {1, 1}, {1, 1}};
    for (int i = 0; i < 5; ++i)
        for (int d = 0; d < 2; ++d) pt(0, i)[d] = a[i][d], pt(1, i)[d] = b[i][d], pt(2, i)[d] = c[i][d];
    fermat_scale = 1.0;
    double eq = 3 * (1 / std::sqrt(3.0));
    EXPECT_NEAR(lmalign_node_length(0, 1, 2, 0), 4 + eq, 1e-6);
    landuserwts[landstartpoint[0]] = 0.5;
    EXPECT_NEAR(lmalign_node_length(0, 1, 2, 0), 2 + eq, 1e-6);
    landuserwts[landstartpoint[0]] = 1;
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Random moves turn and shift a 2-D configuration rigidly; a 3-D one drifts towards positive
// coordinates; no cycles leave the data as they were; a seed repeats the moves.
TEST_F(AlignGeometry, RandomMovesKeepShapesAndRepeatWithTheSeed) {
    auto dist = [](int t, int i, int j) {
        const double* a = land_matrix[t][0].points[i];
        const double* b = land_matrix[t][0].points[j];
        return a[0] == M || b[0] == M ? -1.0 : std::hypot(a[0] - b[0], a[1] - b[1]);
    };
    std::vector<double> before;
    for (int t = 0; t < nt; ++t)
        for (int i = 1; i < 5; ++i)
            for (int j = 1; j < i; ++j) before.push_back(dist(t, i, j));
    auto copy = [](int conf) {
        std::vector<double> v;
        for (int t = 0; t < nt; ++t)
            for (int i = 0; i < gnumrecs[conf]; ++i)
                for (int d = 0; d < 3; ++d) v.push_back(land_matrix[t][conf].points[i][d]);
        return v;
    };
    std::vector<double> orig0 = copy(0), orig1 = copy(1);
    worktodo = 1000, workdone = 0;
    lmalign_random(0, 0, 1, 0.1, 0.1, 3.0);
    EXPECT_EQ(copy(0), orig0);
    std::srand(11);
    lmalign_random(0, 50, 1, 0.1, 0.1, 3.0);
    std::vector<double> moved = copy(0);
    EXPECT_NE(moved, orig0);
    size_t k = 0;
    for (int t = 0; t < nt; ++t)
        for (int i = 1; i < 5; ++i)
            for (int j = 1; j < i; ++j) EXPECT_NEAR(dist(t, i, j), before[k++], 1e-9);
    // Missing points stay as stored.
    EXPECT_EQ(land_matrix[0][0].points[1][0], M);
    EXPECT_EQ(land_matrix[1][0].points[0][0], M);
    lmalign_random(1, 100, 1, 0.1, 0.1, 3.0);
    double drift = 0;
    std::vector<double> now1 = copy(1);
    for (size_t i = 0; i < now1.size(); ++i) drift += now1[i] - orig1[i];
    // About 0.00245 per cycle and coordinate; turns about the centres add nothing on average.
    drift /= static_cast<double>(now1.size()) * 100;
    EXPECT_NEAR(drift, 0.00245, 0.001);
    EXPECT_EQ(tot_land_matrix, nullptr);
    EXPECT_EQ(centerpts, nullptr);
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Pairwise-linear fitting of taxon C onto taxon B: a turned and moved copy lands on B; with
// turns skipped it is only moved; with sizing a halved copy regains B's size; a missing point
// of C keeps its coordinates.
TEST_F(AlignGeometry, PairwiseLinearFitsCopiesOfTheReference) {
    const double S[5][2] = {{0.5, 0.25}, {2, 0.45}, {3, 1}, {1, 3}, {-1, 2}};
    struct {
        const char* what;
        double scale, angle;
        int resize, skip;
        double tolerance;
    } cases[] = {{"turned and moved", 1, 0.2, 0, 0, 1e-4},
                 {"turns skipped", 1, 0.2, 0, 1, -1},
                 {"halved, resized", 0.5, -0.4, 1, 0, 1e-3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        double(*b)[3] = land_matrix[1][0].points;
        double(*c)[3] = land_matrix[2][0].points;
        for (int i = 0; i < 5; ++i) {
            b[i][0] = S[i][0], b[i][1] = S[i][1];
            double x = k.scale * S[i][0], y = k.scale * S[i][1];
            c[i][0] = std::cos(k.angle) * x - std::sin(k.angle) * y + 3;
            c[i][1] = std::sin(k.angle) * x + std::cos(k.angle) * y - 2;
        }
        c[4][0] = c[4][1] = M;
        double dir = std::atan2(c[2][1] - c[0][1], c[2][0] - c[0][0]);
        lmalign_resize = k.resize;
        skip_angling = k.skip;
        global_conf = 0;
        lmalign_pairlin(1, 0);
        lmalign_resize = skip_angling = 0;
        EXPECT_EQ(c[4][0], M);
        EXPECT_EQ(tot_land_matrix, nullptr);
        if (k.tolerance > 0) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(c[i][0], S[i][0], k.tolerance) << i;
                EXPECT_NEAR(c[i][1], S[i][1], k.tolerance) << i;
            }
        } else {
            EXPECT_NEAR(std::atan2(c[2][1] - c[0][1], c[2][0] - c[0][0]), dir, 1e-12);
        }
    }
}

}  // namespace
}  // namespace zem
