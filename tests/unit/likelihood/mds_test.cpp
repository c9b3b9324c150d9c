// Multidimensional scaling. Plan: Euclidean distances of points in 2 and 3 dimensions and the
// 3-4-5 triangle are reproduced as cmdscale reproduces them, within the stopping rules
// (tests/oracle/numeric_mds.tsv, made by tests/oracle/make_numeric_oracle.R), with a fit of 1; the
// same seed gives the same coordinates; unit weights give the unweighted result; a matrix of zeros
// fits 1 and a direction without an eigenvalue gets coordinates of 0, never not-numbers.
#include "consensus/group_compat.h"
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "likelihood/numeric/mds.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::vector<double> mds_numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s, ',');) v.push_back(std::strtod(s.c_str(), nullptr));
    return v;
}

struct mds_run {
    std::vector<double> coords;  // dims rows of n
    double fit;
};

mds_run mds_of(const std::vector<double>& d, int n, int dims, bool unit_weights = false) {
    char* mark = ram_low_mark();
    double** D = ram_rows_of<double>(n, n);
    double** X = ram_rows_of<double>(dims, n);
    double** W = unit_weights ? ram_rows_of<double>(n, n) : nullptr;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            D[i][j] = d[i * n + j];
            if (W) W[i][j] = 1;
        }
    mds_run r;
    r.fit = mds_scale(D, n, X, dims, W);
    for (int k = 0; k < dims; ++k)
        for (int i = 0; i < n; ++i) r.coords.push_back(X[k][i]);
    ram_release_low(mark);
    return r;
}

double mds_between(const mds_run& r, int n, int dims, int i, int j) {
    double s = 0;
    for (int k = 0; k < dims; ++k) {
        double v = r.coords[k * n + i] - r.coords[k * n + j];
        s += v * v;
    }
    return std::sqrt(s);
}

TEST(NumericOracle, ScalingReproducesEuclideanDistancesAsCmdscale) {
    test::init();
    ranseed = 1;
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/numeric_mds.tsv");
    ASSERT_EQ(rows.size(), 3u);
    for (auto& row : rows) {
        SCOPED_TRACE(row[0]);
        int n = std::stoi(row[1]), dims = std::stoi(row[2]);
        std::vector<double> d = mds_numbers(row[3]), back = mds_numbers(row[4]);
        mds_run r = mds_of(d, n, dims);
        // the power iteration settles at a cosine of 0.99999 and the sweeps at a change of
        // 0.001: the distances come within a few thousandths, not to rounding
        EXPECT_NEAR(r.fit, 1.0, 1e-5);
        EXPECT_NEAR(last_correl_r, r.fit, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(mds_between(r, n, dims, i, j), back[i * n + j],
                            3e-3 * (1 + back[i * n + j]))
                    << i << "," << j;
    }
}

TEST(Mds, SeedRepeatsAndUnitWeightsChangeNothing) {
    test::init();
    // distances that no plane holds exactly, so that the sweeps have work to do
    const int n = 5;
    std::vector<double> d = {0, 2, 3, 4, 2, 2, 0, 2, 3, 4, 3, 2, 0,
                             1, 3, 4, 3, 1, 0, 2, 2, 4, 3, 2, 0};
    ranseed = 7;
    mds_run a = mds_of(d, n, 2), b = mds_of(d, n, 2), w = mds_of(d, n, 2, true);
    EXPECT_EQ(a.coords, b.coords);
    EXPECT_LT(a.fit, 1.0);
    EXPECT_GT(a.fit, 0.8);
    for (size_t i = 0; i < a.coords.size(); ++i) EXPECT_NEAR(w.coords[i], a.coords[i], 1e-12);
    EXPECT_NEAR(w.fit, a.fit, 1e-12);
}

TEST(Mds, ZerosAndMissingDirections) {
    test::init();
    ranseed = 1;
    mds_run zero = mds_of(std::vector<double>(16, 0.0), 4, 2);
    EXPECT_EQ(zero.fit, 1.0);
    for (double v : zero.coords) EXPECT_FALSE(std::isnan(v));
    // four points on a line: the second direction has no eigenvalue
    std::vector<double> line(16);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) line[i * 4 + j] = std::fabs(i - j);
    mds_run r = mds_of(line, 4, 2);
    for (double v : r.coords) EXPECT_FALSE(std::isnan(v));
    EXPECT_NEAR(r.fit, 1.0, 1e-6);
}

}  // namespace

namespace {

// The power iteration against eigenvectors worked by hand: B = a x x' + b y y' with x and y
// orthogonal (x = (-1, 1, -1, 1) / 2, y = (-1, -1, 1, 1) / 2, both of length 1) has the
// eigenvalues a and b on x and y and 0 elsewhere. The first vector settles on the direction of
// the larger magnitude and the second, kept orthogonal to it, on the other; an eigenvalue
// below 0 converges through the sign flips of its vector and gives its magnitude.
TEST(Mds, PowerIterationFindsTheLeadingMagnitudes) {
    test::init();
    const double x[4] = {-0.5, 0.5, -0.5, 0.5}, y[4] = {-0.5, -0.5, 0.5, 0.5};
    struct eigen_case {
        double a, b;            // the eigenvalues on x and y
        double first, second;   // the magnitudes expected, largest first
        bool x_first;           // the first vector lies along x
    };
    const eigen_case cases[] = {
        {4, 1, 4, 1, true},    // the double-centred squared distances of a 2 x 1 rectangle
        {1, 4, 4, 1, false},
        {4, -9, 9, 4, false},  // the larger magnitude negative
        {-2, 0.5, 2, 0.5, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b));
        ranseed = 3;
        char* mark = ram_low_mark();
        // a call of the scaling sets the counts the power iteration reads (4 points, 2 axes)
        double** D = ram_rows_of<double>(4, 4);
        double** X = ram_rows_of<double>(2, 4);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) D[i][j] = i == j ? 0 : 1;
        mds_scale(D, 4, X, 2, nullptr);
        double** B = ram_rows_of<double>(4, 4);
        double** V = ram_rows_of<double>(2, 4);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) B[i][j] = k.a * x[i] * x[j] + k.b * y[i] * y[j];
        const double start[2][4] = {{0.3, 0.9, 0.2, 0.5}, {0.8, 0.1, 0.6, 0.4}};
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < 4; ++i) V[d][i] = start[d][i];
        double lambda[2] = {0, 0};
        mds_power_iteration(B, V, lambda);
        EXPECT_NEAR(lambda[0], k.first, 1e-4);
        EXPECT_NEAR(lambda[1], k.second, 1e-4);
        const double* along0 = k.x_first ? x : y;
        const double* along1 = k.x_first ? y : x;
        double c0 = 0, c1 = 0;
        for (int i = 0; i < 4; ++i) {
            c0 += V[0][i] * along0[i];
            c1 += V[1][i] * along1[i];
        }
        EXPECT_NEAR(std::fabs(c0), 1.0, 1e-4);
        EXPECT_NEAR(std::fabs(c1), 1.0, 1e-4);
        ram_release_low(mark);
    }
}

}  // namespace
