// The matrix exponential against SciPy's expm (tests/oracle/matexp.tsv, made by
// tests/oracle/make_matexp_oracle.py), and the pieces the oracle cannot single out: the
// scaling by the 1-norm, the Padé orders, products into one of their factors, the identity
// of the zero matrix, and negative entries coming out as their absolute values.
#include "interp/arena.h"
#include "macro/matrix_exp.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string matexp_oracle_path() { return test::repo_dir() + "/tests/oracle/matexp.tsv"; }

std::vector<double> split_numbers(const std::string& s) {
    std::vector<double> v;
    std::stringstream in(s);
    std::string cell;
    while (std::getline(in, cell, ',')) v.push_back(std::stod(cell));
    return v;
}

// e^(tQ) of the row-major matrix q (n x n), row-major; the arena is left as it was.
std::vector<double> exponentiate(int n, const std::vector<double>& q, double t) {
    test::init();
    char* mark = ram_low_mark();
    double** a = reinterpret_cast<double**>(ram_alloc_rows(n, n, sizeof(double)));
    double** x = reinterpret_cast<double**>(ram_alloc_rows(n, n, sizeof(double)));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = q[static_cast<size_t>(i * n + j)];
    char* before = ram_low_mark();
    matrix_exponential(n, a, x, t);
    EXPECT_EQ(before, ram_low_mark()) << "scratch matrices not given back";
    std::vector<double> r;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(a[i][j], q[static_cast<size_t>(i * n + j)]) << "Q was changed";
            r.push_back(x[i][j]);
        }
    ram_release_low(mark);
    return r;
}

TEST(MatrixExponential, AgreesWithScipyExpmForRateMatrices) {
    warned_bad_pade = 1;  // the warning is the command-level tests' business
    std::ifstream in(matexp_oracle_path());
    ASSERT_TRUE(in) << matexp_oracle_path();
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream row(line);
        std::string name, n_text, t_text, q_text, x_text;
        std::getline(row, name, '\t');
        std::getline(row, n_text, '\t');
        std::getline(row, t_text, '\t');
        std::getline(row, q_text, '\t');
        std::getline(row, x_text, '\t');
        int n = std::stoi(n_text);
        double t = std::stod(t_text);
        std::vector<double> want = split_numbers(x_text);
        std::vector<double> got = exponentiate(n, split_numbers(q_text), t);
        ASSERT_EQ(want.size(), got.size());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(got[k], want[k], 1e-6) << name << " t=" << t << " cell " << k;
        ++cases;
    }
    EXPECT_EQ(cases, 10);
}

TEST(MatrixExponential, HalvesUntilTheOneNormIsAtMostAHalf) {
    struct {
        double norm;
        int halvings;
    } table[] = {{0.0, 0}, {0.5, 0}, {0.51, 1}, {1.0, 1}, {3.0, 3}, {24.0, 6}, {-2.0, 0}};
    for (auto& c : table) EXPECT_EQ(scaling_halvings(c.norm), c.halvings) << c.norm;
    // diag(3, -1): norm 3, three halvings; a rate matrix with a large norm is scaled too (the
    // oracle's t = 12 cases would be far off otherwise)
    std::vector<double> d = exponentiate(2, {3, 0, 0, -1}, 1.0);
    EXPECT_NEAR(d[0] / std::exp(3.0), 1.0, 1e-7);
    EXPECT_NEAR(d[3] / std::exp(-1.0), 1.0, 1e-7);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 0.0);
}

TEST(MatrixExponential, ChoosesThePadeOrderForTheTolerance) {
    EXPECT_EQ(pade_order_for_tolerance(1e-7), 4);
    EXPECT_EQ(pade_order_for_tolerance(1e-9), 5);
    EXPECT_EQ(pade_order_for_tolerance(8.0), 0);
    EXPECT_EQ(factorial(0), 1.0);
    EXPECT_EQ(factorial(6), 720.0);
}

TEST(MatrixExponential, ZeroMatrixGivesTheIdentityForAnyT) {
    warned_bad_pade = 1;
    for (double t : {0.1, 7.0, 12.0}) {
        std::vector<double> x = exponentiate(3, std::vector<double>(9, 0.0), t);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(x[static_cast<size_t>(i * 3 + j)], i == j ? 1.0 : 0.0);
    }
}

TEST(MatrixExponential, NegativeEntriesKeepTheirSignAndResiduesAreCleared) {
    // e^(2R) of the rotation generator R = [[0 -1] [1 0]] holds cos 2 < 0 and -sin 2 < 0
    std::vector<double> x = exponentiate(2, {0, -1, 1, 0}, 2.0);
    EXPECT_NEAR(x[0], std::cos(2.0), 1e-7);
    EXPECT_NEAR(x[1], -std::sin(2.0), 1e-7);
    EXPECT_NEAR(x[2], std::sin(2.0), 1e-7);
    EXPECT_NEAR(x[3], std::cos(2.0), 1e-7);
    // a rate matrix that cannot leave state 0: its row stays exactly (1 0 0), no residue
    // of either sign
    std::vector<double> p = exponentiate(3, {0, 0, 0, 0.5, -1, 0.5, 0.2, 0.3, -0.5}, 3.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 0.0);
    for (double v : p) EXPECT_GE(v, 0.0);
}

TEST(MatrixExponential, ProductsMayOverwriteAFactorAndSolvesInvert) {
    test::init();
    char* mark = ram_low_mark();
    double** a = reinterpret_cast<double**>(ram_alloc_rows(2, 2, sizeof(double)));
    double** b = reinterpret_cast<double**>(ram_alloc_rows(2, 2, sizeof(double)));
    double** x = reinterpret_cast<double**>(ram_alloc_rows(2, 2, sizeof(double)));
    a[0][0] = 1, a[0][1] = 2, a[1][0] = 3, a[1][1] = 4;
    matrix_multiply(2, a, a, a);
    EXPECT_EQ(a[0][0], 7);
    EXPECT_EQ(a[0][1], 10);
    EXPECT_EQ(a[1][0], 15);
    EXPECT_EQ(a[1][1], 22);
    // (A²)⁻¹·A² = I
    b[0][0] = 7, b[0][1] = 10, b[1][0] = 15, b[1][1] = 22;
    matrix_solve(2, a, b, x);
    EXPECT_NEAR(x[0][0], 1, 1e-12);
    EXPECT_NEAR(x[0][1], 0, 1e-12);
    EXPECT_NEAR(x[1][0], 0, 1e-12);
    EXPECT_NEAR(x[1][1], 1, 1e-12);
    ram_release_low(mark);
}

}  // namespace
