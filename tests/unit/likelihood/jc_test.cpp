// The nucleotide likelihood's own cases. Plan: a cell that holds only a state above the four
// bases counts as missing (it used to make the likelihood infinite); a tree of 1,100 taxa with
// long branches, whose likelihood is far below the smallest double, keeps its exact value
// through the per-node rescaling; the same seed repeats the optimised value; two sequences
// reach the closed-form maximum, a length of exactly zero and saturation included.
#include "engine/engine.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "jc_support.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

namespace {

double jc_printed_value(const std::string& commands) {
    bool ok;
    std::string printed = test::run_commands(commands, &ok);
    EXPECT_TRUE(ok) << printed;
    size_t at = printed.rfind("Ln lik (tree 0) = ");
    if (at == std::string::npos) return -1;
    return std::strtod(printed.c_str() + at + 18, nullptr);
}

// -lnL of tree 0 with the branch below node n of length 0.05 (n + 1).
double jc_fixed_lengths_value() {
    char* mark = test::jc_buffers_for_tree_0();
    for (int n = 0; n < nodz; ++n) blen[n] = 0.05 * (n + 1);
    double v = jc_in_out();
    ram_release_low(mark);
    return v;
}

TEST(JukesCantor, CellWithoutABaseCountsAsMissing) {
    const char* rows = "'Five taxa'\n6 5\nA 012301\nB 013301\nC 112300\nD 1%s2310\nE 112210\n;";
    char text[256];
    std::snprintf(text, sizeof text, rows, "4");
    test::read_matrix(text);
    double optimised = jc_printed_value("tread (A (B (C (D E)))); rseed 3; lik 0;");
    EXPECT_TRUE(std::isfinite(optimised));
    EXPECT_GT(optimised, 0);
    EXPECT_EQ(jc_printed_value("rseed 3; lik 0;"), optimised);
    double above = jc_fixed_lengths_value();
    std::snprintf(text, sizeof text, rows, "?");
    test::read_matrix(text);
    jc_printed_value("tread (A (B (C (D E)))); rseed 3; lik 0;");
    EXPECT_NEAR(jc_fixed_lengths_value(), above, 1e-12);
}

TEST(JukesCantor, RescalingKeepsHugeTreesFinite) {
    const int taxa = 1100, chars = 4;
    std::string path = testing::TempDir() + "jc_large.dat";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "xread\n'Many taxa'\n%d %d\n", chars, taxa);
    for (int t = 0; t < taxa; ++t) {
        std::fprintf(f, "T%d ", t);
        for (int c = 0; c < chars; ++c) std::fputc('0' + (t * 7 + c * 3) % 4, f);
        std::fputc('\n', f);
    }
    std::fprintf(f, ";\ntread (");
    for (int t = 0; t < taxa - 1; ++t) std::fprintf(f, "T%d (", t);
    std::fprintf(f, "T%d", taxa - 1);
    for (int t = 0; t < taxa - 1; ++t) std::fputc(')', f);
    std::fprintf(f, ");\n");
    std::fclose(f);
    bool ok;
    std::string printed = test::run_commands("mxram 200; proc " + path + ";", &ok);
    ASSERT_TRUE(ok) << printed;
    ASSERT_EQ(trees_in_mem, 1);
    char* mark = test::jc_buffers_for_tree_0();
    for (int n = 0; n < nodz; ++n) blen[n] = 60;  // every base equally likely at every tip
    EXPECT_NEAR(jc_in_out(), taxa * chars * std::log(4.0), 1e-6);
    ram_release_low(mark);
    std::remove(path.c_str());
}

// Two sequences of n sites differing at k (two more taxa all missing): the best length has
// e^-t = 1 - 4k/(3n), 0 from three quarters of the sites on, and minus the log-likelihood is
// -(n-k) log((1 + 3x)/16) - k log((1 - x)/16). The stepped passes alone never reach zero.
TEST(JukesCantor, TwoSequencesReachTheClosedForm) {
    const char* a = "01230123012301230123";
    const char* b = "32103210321032100123";
    const int n = 20;
    for (int k : {0, 1, 5, 12, 15, 16}) {
        SCOPED_TRACE(k);
        std::string second = std::string(b, b + k) + std::string(a + k, a + n);
        std::string missing(n, '?');
        std::string text = "'Two'\n" + std::to_string(n) + " 4\nA " + a + "\nB " + second + "\nC " +
                           missing + "\nD " + missing + "\n;";
        test::read_matrix(text.c_str());
        double x = 1 - 4.0 * k / (3.0 * n);
        if (x < 0) x = 0;
        double expected = -(n - k) * std::log((1 + 3 * x) / 16);
        if (k) expected -= k * std::log((1 - x) / 16);
        double found = jc_printed_value("tread (A (B (C D))); rseed 5; lik 0;");
        EXPECT_NEAR(found, expected, 1e-6);
    }
}

}  // namespace
