// The alignments of the 50 ape skulls (8 landmarks in 2-D) against values made independently
// in R (tests/oracle/make_alignment_oracle.R, with the package shapes): two-point registration
// on landmarks 0 and 1 (the exact similarity, and the Bookstein coordinates it must keep), the
// repeated-median fit with and without the change of size, and the least summed distance of
// pairwise-linear fitting.
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <complex>
#include <string>

namespace zem {
namespace {

std::string lm_align_oracle_dir() {
    std::string file = __FILE__;
    const std::string tail = "/tests/unit/landmarks/align_oracle_test.cpp";
    return file.substr(0, file.size() - tail.size());
}

void lm_align_oracle_run(const std::string& command) {
    std::string top = lm_align_oracle_dir();
    bool ok = false;
    std::string out =
        test::run_commands("proc " + top + "/tests/data/lm_apes50.dat;\n" + command + "\n", &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(nt, 50);
}

TEST(AlignOracle, TwoPointRegistrationOfApes) {
    ASSERT_NO_FATAL_FAILURE(lm_align_oracle_run("lmrealign ( 0 1 ) ;"));
    auto rows = test::read_tsv(lm_align_oracle_dir() + "/tests/oracle/align_apes50_twopoint.tsv");
    ASSERT_EQ(rows.size(), 401u);
    const double(*ref)[3] = land_matrix[0][0].points;
    double baseline = std::hypot(ref[1][0] - ref[0][0], ref[1][1] - ref[0][1]);
    for (size_t k = 1; k < rows.size(); ++k) {
        int t = std::stoi(rows[k][0]), i = std::stoi(rows[k][1]);
        const double* p = land_matrix[t][0].points[i];
        // The turn carries the rounding of 6.283185 for 2 pi: 3.1e-7 of the baseline.
        EXPECT_NEAR(p[0], std::stod(rows[k][2]), 3.1e-7 * baseline) << t << " " << i;
        EXPECT_NEAR(p[1], std::stod(rows[k][3]), 3.1e-7 * baseline) << t << " " << i;
        const double* a = land_matrix[t][0].points[0];
        const double* b = land_matrix[t][0].points[1];
        std::complex<double> za(a[0], a[1]), zb(b[0], b[1]), z(p[0], p[1]);
        std::complex<double> bk = (z - (za + zb) / 2.0) / (zb - za);
        EXPECT_NEAR(bk.real(), std::stod(rows[k][4]), 1e-9) << t << " " << i;
        EXPECT_NEAR(bk.imag(), std::stod(rows[k][5]), 1e-9) << t << " " << i;
    }
}

TEST(AlignOracle, RepeatedMedianFitOfApes) {
    auto rows = test::read_tsv(lm_align_oracle_dir() + "/tests/oracle/align_apes50_rftra.tsv");
    ASSERT_EQ(rows.size(), 801u);
    for (int resize : {0, 1}) {
        SCOPED_TRACE(resize);
        ASSERT_NO_FATAL_FAILURE(
            lm_align_oracle_run(resize ? "lmrealign rftra ! ;" : "lmrealign rftra ;"));
        for (size_t k = 1; k < rows.size(); ++k) {
            if (std::stoi(rows[k][0]) != resize) continue;
            int t = std::stoi(rows[k][1]), i = std::stoi(rows[k][2]);
            const double* p = land_matrix[t][0].points[i];
            EXPECT_NEAR(p[0], std::stod(rows[k][3]), 1e-9) << t << " " << i;
            EXPECT_NEAR(p[1], std::stod(rows[k][4]), 1e-9) << t << " " << i;
        }
    }
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Pairwise-linear fitting of every taxon onto taxon 0: the summed distance after the fit
// against the least found in R (Nelder-Mead, 20 starts). The fit moves one degree of freedom
// at a time (a turn, or a shift along one axis); where a landmark has come to lie on the
// reference's, the sum has a kink that no single one of these moves gets past, though a turn
// and a shift together would. So a fit either reaches the least to 1e-5, or stops at such a
// kink (a landmark within 1e-3 of the reference's, against distances of tenths to units
// elsewhere) at most 1e-2 above it. No fit is below the least.
void lm_pairlin_against_least(const std::string& data, const std::string& tsv, int points,
                              size_t taxa, int most_at_kinks) {
    std::string top = lm_align_oracle_dir();
    bool ok = false;
    std::string out =
        test::run_commands("proc " + top + "/tests/data/" + data + ";\nlmrealign pairlin ;\n", &ok);
    ASSERT_TRUE(ok) << out;
    auto rows = test::read_tsv(top + "/tests/oracle/" + tsv);
    ASSERT_EQ(rows.size(), taxa);
    const double(*ref)[3] = land_matrix[0][0].points;
    int at_kinks = 0;
    for (size_t k = 1; k < rows.size(); ++k) {
        int t = std::stoi(rows[k][0]);
        double least = std::stod(rows[k][1]);
        const double(*p)[3] = land_matrix[t][0].points;
        double sum = 0, nearest = 1e300;
        for (int i = 0; i < points; ++i) {
            double dx = p[i][0] - ref[i][0], dy = p[i][1] - ref[i][1], dz = p[i][2] - ref[i][2];
            double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            nearest = std::min(nearest, d);
        }
        double excess = (sum - least) / least;
        EXPECT_GT(excess, -1e-9) << t;
        if (excess <= 1e-5) continue;
        ++at_kinks;
        EXPECT_LT(nearest, 1e-3) << t << " " << excess;
        EXPECT_LT(excess, 1e-2) << t;
    }
    EXPECT_LE(at_kinks, most_at_kinks);
}

// 2-D, by line searches: 11 of 49 apes stop at a kink.
TEST(AlignOracle, PairwiseLinearFitOfApes) {
    lm_pairlin_against_least("lm_apes50.dat", "align_apes50_pairlin.tsv", 8, 50, 11);
}

// 3-D, by step searches over tabulated turns and halving shifts: 2 of 8 macaques stop at a kink.
TEST(AlignOracle, PairwiseLinearFitOfMacaques) {
    lm_pairlin_against_least("lm_macaques9.dat", "align_macaques9_pairlin.tsv", 7, 9, 2);
}

}  // namespace
}  // namespace zem
