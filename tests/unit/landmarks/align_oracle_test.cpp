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

std::string lm_align_oracle_dir() { return test::repo_dir(); }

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
struct lm_pairlin_case {
    const char *data, *options, *tsv;
    int points;
    size_t rows;
    int most_at_kinks;
    double kink, most_excess;
};

void lm_pairlin_against_least(const lm_pairlin_case& c) {
    std::string top = lm_align_oracle_dir();
    bool ok = false;
    std::string out = test::run_commands(
        "proc " + top + "/tests/data/" + c.data + ";\nlmrealign pairlin" + c.options + ";\n", &ok);
    ASSERT_TRUE(ok) << out;
    auto rows = test::read_tsv(top + "/tests/oracle/" + c.tsv);
    ASSERT_EQ(rows.size(), c.rows);
    const double(*ref)[3] = land_matrix[0][0].points;
    int at_kinks = 0;
    for (size_t k = 1; k < rows.size(); ++k) {
        int t = std::stoi(rows[k][0]);
        double least = std::stod(rows[k][1]);
        const double(*p)[3] = land_matrix[t][0].points;
        double sum = 0, nearest = 1e300;
        for (int i = 0; i < c.points; ++i) {
            double dx = p[i][0] - ref[i][0], dy = p[i][1] - ref[i][1], dz = p[i][2] - ref[i][2];
            double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            sum += d;
            nearest = std::min(nearest, d);
        }
        double excess = (sum - least) / least;
        EXPECT_GT(excess, -1e-9) << t;
        if (excess <= 1e-5) continue;
        ++at_kinks;
        EXPECT_LT(nearest, c.kink) << t << " " << excess;
        EXPECT_LT(excess, c.most_excess) << t;
    }
    EXPECT_LE(at_kinks, c.most_at_kinks);
}

// 2-D, by line searches: 11 of 49 apes stop at a kink.
TEST(AlignOracle, PairwiseLinearFitOfApes) {
    lm_pairlin_against_least(
        {"lm_apes50.dat", "", "align_apes50_pairlin.tsv", 8, 50, 11, 1e-3, 1e-2});
}

// 3-D, by step searches over tabulated turns and halving shifts: 2 of 8 macaques stop at a kink.
TEST(AlignOracle, PairwiseLinearFitOfMacaques) {
    lm_pairlin_against_least(
        {"lm_macaques9.dat", "", "align_macaques9_pairlin.tsv", 7, 9, 2, 1e-3, 1e-2});
}

// With "!" the scale search (one more single move, in steps down to 0.05 / 2^12) adds kinks:
// 25 of 49 apes stop at one (a landmark within 6e-3 of the reference's; the others keep
// every landmark 0.04 or more away), up to 2.2e-2 above the least over turn, scale and shift.
TEST(AlignOracle, PairwiseLinearFitOfResizedApes) {
    lm_pairlin_against_least(
        {"lm_apes50.dat", " !", "align_apes50_pairlin_resize.tsv", 8, 50, 25, 1e-2, 3e-2});
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Similarity copies of ape 0 (turned, moved and, with "!", resized) land back on it: every
// landmark to within 1e-6 of the reference's size (the root mean distance of its landmarks
// from their centre), the precision of the smallest tabulated turn. With "!" the medians of
// distance ratios give the size exactly, but the scale search (about the origin, in steps
// down to 0.05 / 2^12) may keep one finest step taken while the turn was still rough (the
// copy halved and turned by 2: 1.22e-5 too large), which no later single move undoes:
// 5e-5 of the size.
TEST(AlignOracle, SimilarityCopiesOfAnApeRecovered) {
    struct copy_rec {
        int taxon;
        double scale, angle, dx, dy;
    };
    const copy_rec copies[] = {{1, 1, 0.3, 5, -7}, {2, 1, -1.2, -20, 30}, {3, 1, 3.0, 0.5, 0.25}};
    const copy_rec resized[] = {{1, 0.8, 0.5, 3, 3}, {2, 1.25, -0.2, -4, 1}, {3, 0.5, 2.0, 10, 10}};
    for (int resize : {0, 1}) {
        SCOPED_TRACE(resize);
        bool ok = false;
        std::string out = test::run_commands(
            "proc " + lm_align_oracle_dir() + "/tests/data/lm_apes50.dat;\n", &ok);
        ASSERT_TRUE(ok) << out;
        const double(*ref)[3] = land_matrix[0][0].points;
        double cx = 0, cy = 0, size = 0;
        for (int i = 0; i < 8; ++i) cx += ref[i][0] / 8, cy += ref[i][1] / 8;
        for (int i = 0; i < 8; ++i)
            size += (std::pow(ref[i][0] - cx, 2) + std::pow(ref[i][1] - cy, 2)) / 8;
        size = std::sqrt(size);
        for (const copy_rec& c : resize ? resized : copies) {
            double(*p)[3] = land_matrix[c.taxon][0].points;
            for (int i = 0; i < 8; ++i) {
                double x = c.scale * ref[i][0], y = c.scale * ref[i][1];
                p[i][0] = std::cos(c.angle) * x - std::sin(c.angle) * y + c.dx;
                p[i][1] = std::sin(c.angle) * x + std::cos(c.angle) * y + c.dy;
            }
        }
        out = test::run_commands(resize ? "lmrealign pairlin ! ;\n" : "lmrealign pairlin ;\n", &ok);
        ASSERT_TRUE(ok) << out;
        for (int t = 1; t <= 3; ++t) {
            double worst = 0;
            for (int i = 0; i < 8; ++i) {
                const double* p = land_matrix[t][0].points[i];
                worst = std::max(worst, std::hypot(p[0] - ref[i][0], p[1] - ref[i][1]));
            }
            EXPECT_LT(worst, (resize ? 5e-5 : 1e-6) * size) << t;
        }
    }
}

}  // namespace
}  // namespace zem
