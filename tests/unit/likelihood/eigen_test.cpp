// Eigen-decomposition, LU inverse and matrix exponential. Plan: against R (tests/oracle/
// numeric_eigen.tsv, made by tests/oracle/make_numeric_oracle.R) the eigenvalues and exp(tA)
// of diagonal, rate, general and rotation matrices, and the probabilities from the
// coefficients of rate matrices with real eigenvalues; then the closed form of two states, the
// flags of the complex and nearly complex cases, n = 1, and the refusal of a singular
// eigenvector row.
#include "consensus/group_compat.h"
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "likelihood/numeric/eigen.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Splits on commas, so "1,0,-2" gives three values in file order. An empty field parses as 0, and
// an empty string gives an empty vector.
std::vector<double> eig_numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s, ',');) v.push_back(std::strtod(s.c_str(), nullptr));
    return v;
}

// Row tables from the arena, released by the test's mark.
double** eig_rows(int n, int columns, const double* values = nullptr) {
    // The values are read row by row, so entry (i, j) comes from values[i * columns + j] and the
    // array must hold n * columns of them.
    double** m = ram_rows_of<double>(n, columns, true);
    if (values)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < columns; ++j) m[i][j] = values[i * columns + j];
    return m;
}

// Outlives the arena tables: the flag eigen_real_general returned, and its real and imaginary
// parts paired by index in the order it gave them.
struct eig_result {
    int complex;
    std::vector<std::complex<double>> values;
};

// The mark is taken before the five tables, so one release gives them all back; the eigenvalues
// are kept in vectors and survive it.
eig_result eig_decompose(int n, const double* a) {
    char* mark = ram_low_mark();
    double** A = eig_rows(n, n, a);
    double** U = eig_rows(n, n);
    double** Ui = eig_rows(n, n);
    double** Uc = eig_rows(n, 2 * n);
    double** Uci = eig_rows(n, 2 * n);
    std::vector<double> wr(n), wi(n);
    eig_result r;
    r.complex = eigen_real_general(n, A, wr.data(), wi.data(), U, Ui, Uc, Uci);
    for (int i = 0; i < n; ++i) r.values.emplace_back(wr[i], wi[i]);
    ram_release_low(mark);
    return r;
}

// Returns exp(tA) flattened row by row, copied out of R before the release.
std::vector<double> eig_exp(int n, const double* a, double t) {
    char* mark = ram_low_mark();
    double** A = eig_rows(n, n, a);
    double** R = eig_rows(n, n);
    matrix_exp_eigen(n, A, R, t);
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.push_back(R[i][j]);
    // The input must come back untouched, to the bit. One index walks the whole matrix: with n =
    // 3, i = 5 is row 1, column 2. This has to run before the release, while A is still held.
    for (int i = 0; i < n * n; ++i) EXPECT_EQ(A[i / n][i % n], a[i]) << "A changed";
    ram_release_low(mark);
    return out;
}

// Each row of the table holds a label, n, t, the matrix, the real and imaginary parts of its
// eigenvalues, and the expected exponential.
TEST(NumericOracle, EigenvaluesAndExponentialsMatchR) {
    test::init();
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/numeric_eigen.tsv");
    ASSERT_EQ(rows.size(), 8u);
    for (auto& row : rows) {
        SCOPED_TRACE(row[0]);
        int n = std::stoi(row[1]);
        double t = std::strtod(row[2].c_str(), nullptr);
        std::vector<double> a = eig_numbers(row[3]), re = eig_numbers(row[4]),
                            im = eig_numbers(row[5]), expected = eig_numbers(row[6]);
        // One nonzero imaginary part in the expected values makes the case complex, which decides
        // the flag, last_correl_r and whether coefficients are expected.
        bool complex = std::any_of(im.begin(), im.end(), [](double v) { return v != 0; });
        eig_result r = eig_decompose(n, a.data());
        EXPECT_EQ(r.complex, complex ? 1 : 0);
        // Puts the values in the order the table must use. Real parts are rounded to 1e-9 first,
        // because the two members of a conjugate pair may differ in their last bits: 0.5 and
        // 0.5000000000001 both become 500000000, so the negative imaginary part goes first.
        std::sort(r.values.begin(), r.values.end(), [](auto x, auto y) {
            double rx = std::round(x.real() * 1e9), ry = std::round(y.real() * 1e9);
            return rx != ry ? rx < ry : x.imag() < y.imag();
        });
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(r.values[i].real(), re[i], 1e-10) << i;
            EXPECT_NEAR(r.values[i].imag(), im[i], 1e-10) << i;
        }
        std::vector<double> got = eig_exp(n, a.data(), t);
        for (int i = 0; i < n * n; ++i) EXPECT_NEAR(got[i], expected[i], 1e-10) << i;
        // A global, so it is read right after the exponential, before another call can change it.
        EXPECT_EQ(last_correl_r, complex ? 0.0 : 1.0);
        // the coefficients give the same probabilities when every eigenvalue is real
        char* mark = ram_low_mark();
        double** Q = eig_rows(n, n, a.data());
        // One coefficient for each i, j and k, hence n cubed.
        std::vector<double> c(static_cast<size_t>(n) * n * n), evals(n);
        int ok = rate_matrix_eigen_cijk(n, Q, c.data(), evals.data());
        EXPECT_EQ(ok, complex ? 0 : 1);
        if (ok)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double p = 0;
                    // Entry (i, j) is the sum over k of c_ijk exp(lambda_k t). With n = 4, the
                    // term i = 1, j = 2, k = 3 is at (1 * 4 + 2) * 4 + 3 = 27.
                    for (int k = 0; k < n; ++k)
                        p += c[(i * n + j) * n + k] * std::exp(evals[k] * t);
                    EXPECT_NEAR(p, expected[i * n + j], 1e-10) << i << "," << j;
                }
        for (int i = 0; i < n * n; ++i) EXPECT_EQ(Q[i / n][i % n], a[i]) << "Q changed";
        ram_release_low(mark);
    }
}

TEST(Eigen, TwoStateRateMatrixFollowsItsClosedForm) {
    test::init();
    const double a = 0.4, b = 1.1;
    const double q[] = {-a, a, b, -b};
    for (double t : {0.0, 0.05, 0.7, 3.0}) {
        std::vector<double> p = eig_exp(2, q, t);
        double same = b / (a + b) + a / (a + b) * std::exp(-(a + b) * t);
        EXPECT_NEAR(p[0], same, 1e-12) << t;
        EXPECT_NEAR(p[0] + p[1], 1.0, 1e-12) << t;
    }
}

TEST(Eigen, ComplexAndNearlyComplexPairs) {
    test::init();
    const double rotation[] = {0, -1, 1, 0};
    EXPECT_EQ(eig_decompose(2, rotation).complex, 1);
    std::vector<double> p = eig_exp(2, rotation, 1.0);
    // exp of the rotation generator keeps its signs: (cos, -sin; sin, cos)
    EXPECT_NEAR(p[0], std::cos(1.0), 1e-12);
    // The signs of the two sines tell the result from its transpose.
    EXPECT_NEAR(p[1], -std::sin(1.0), 1e-12);
    EXPECT_NEAR(p[2], std::sin(1.0), 1e-12);
    EXPECT_EQ(last_correl_r, 0.0);
    // a discriminant of -1e-13 still gives two real roots
    const double nearly[] = {0, 1e-7, -1e-6, 0};
    eig_result r = eig_decompose(2, nearly);
    EXPECT_EQ(r.complex, 0);
    // Exactly zero is wanted: the roots are about 3.2e-7 i, and that small part must be dropped,
    // not returned.
    for (auto v : r.values) EXPECT_EQ(v.imag(), 0.0);
}

// Size one calls eigen_real_general directly because eig_decompose does not hand back the
// eigenvector tables checked here.
TEST(Eigen, SizeOneAndDiagonal) {
    test::init();
    char* mark = ram_low_mark();
    const double one[] = {-2.5};
    double** A = eig_rows(1, 1, one);
    double** U = eig_rows(1, 1);
    double** Ui = eig_rows(1, 1);
    double** Uc = eig_rows(1, 2);
    double** Uci = eig_rows(1, 2);
    double wr, wi;
    EXPECT_EQ(eigen_real_general(1, A, &wr, &wi, U, Ui, Uc, Uci), 0);
    EXPECT_EQ(wr, -2.5);
    EXPECT_EQ(U[0][0], 1.0);
    EXPECT_EQ(Ui[0][0], 1.0);
    ram_release_low(mark);
    // Entries 0, 4 and 8 are the diagonal, which is why the check below reads diagonal[i * 4].
    const double diagonal[] = {1, 0, 0, 0, -3, 0, 0, 0, 0.25};
    std::vector<double> p = eig_exp(3, diagonal, 2.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(p[i * 3 + j], i == j ? std::exp(2.0 * diagonal[i * 4]) : 0.0, 1e-12);
}

TEST(Eigen, LuRefusesARowOfZeros) {
    test::init();
    test::screen_muted quiet;
    // The callback is a plain function taking one pointer and can capture nothing, so its
    // arguments travel in this record.
    struct ctx_rec {
        double** a;
        int order[2];
    } ctx;
    // Taken outside the framed call, so the table can be released even though the error leaves the
    // callback early.
    char* mark = ram_low_mark();
    const double singular[] = {1, 2, 0, 0};
    ctx.a = eig_rows(2, 2, singular);
    test::capture out;
    inbground = 0;  // an error ends the call, not the process
    int done = framed_call(
        [](void* p) {
            auto* c = static_cast<ctx_rec*>(p);
            lu_decompose_real(2, c->a, c->order, nullptr);
        },
        &ctx);
    // Global too: left at 0, it would carry over into later tests.
    inbground = 1;
    EXPECT_EQ(done, 0);
    EXPECT_NE(out.text().find("Error calculating Eigen values/vectors"), std::string::npos);
    ram_release_low(mark);
}

}  // namespace
