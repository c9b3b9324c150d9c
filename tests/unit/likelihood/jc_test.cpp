// The nucleotide likelihood's own cases. Plan: a cell that holds only a state above the four
// bases counts as missing (it used to make the likelihood infinite); a tree of 1,100 taxa with
// long branches, whose likelihood is far below the smallest double, keeps its exact value
// through the per-node rescaling; the same seed repeats the optimised value; two sequences
// reach the closed-form maximum, a length of exactly zero and saturation included; characters
// whose bases agree in every terminal are computed once and counted as often as they occur, so
// at any lengths the whole matrix gives the sum of its characters taken one by one; the AVX2
// loops (the vectors of a node, the site likelihoods and coefficients of a branch, the slope of
// its best length) give the plain loops' values to the bit, and the search the same lengths, on
// whatever levels the processor runs.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/kernels.h"
#include "interp/arena.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "likelihood/branch_opt.h"
#include "likelihood/jc_lik.h"
#include "jc_support.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// -lnL of tree 0 at the lengths 0.07 (n + 1) from the characters listed (all when empty).
double jc_value_of_chars(const std::vector<int>& chars) {
    prepare_optimization();
    char* mark = ram_low_mark();
    lcharlist = nullptr;
    if (!chars.empty()) {
        lcharlist = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
        for (int c : chars) lcharlist[c] = SCOPE_LISTED;
    }
    jc_alloc_buffers();
    jc_init_terminals();
    jc_prepare_tree(mem_tree[0], 0);
    for (int n = 0; n < nodz; ++n) blen[n] = 0.07 * (n + 1);
    double v = jc_in_out();
    ram_release_low(mark);
    lcharlist = nullptr;
    return v;
}

// Columns 0, 3 and 4 agree everywhere; 6 and 7 differ from them in one terminal only, by a
// missing cell or a cell without a base; 5 from 1 by a polymorphism; 2 stands alone.
TEST(JukesCantor, RepeatedColumnsCountAsOftenAsTheyOccur) {
    test::read_matrix("'Repeats'\n8 6\nA 012001?0\nB 01200100\nC 11311114\nD "
                      "10311011\nE 20322022\nF 20222[02]22\n;");
    bool ok;
    std::string printed = test::run_commands("tread ((A B) ((C D) (E F)));", &ok);
    ASSERT_TRUE(ok) << printed;
    double sum = 0;
    for (int c = 0; c < 8; ++c) sum += jc_value_of_chars({c});
    EXPECT_NEAR(jc_value_of_chars({}), sum, 1e-9);
    EXPECT_NEAR(jc_value_of_chars({0, 3, 4}), 3 * jc_value_of_chars({0}), 1e-9);
    EXPECT_NE(jc_value_of_chars({6}), jc_value_of_chars({0}));
    EXPECT_NE(jc_value_of_chars({7}), jc_value_of_chars({0}));
    EXPECT_NE(jc_value_of_chars({5}), jc_value_of_chars({1}));
    // the optimum does not depend on how the characters are ordered
    double optimum = jc_printed_value("rseed 2; lik 0;");
    test::read_matrix("'Repeats'\n8 6\nA 0?100210\nB 00100210\nC 41111311\nD 11011301\nE "
                      "22022302\nF 22[02]22202\n;");
    test::run_commands("tread ((A B) ((C D) (E F)));", &ok);
    EXPECT_NEAR(jc_printed_value("rseed 2; lik 0;"), optimum, 1e-5);
}

// The kernel levels the processor runs (the portable one first), each installed in turn by
// for_each; the level in use comes back afterwards.
struct level_guard {
    int saved = kernel_level;
    ~level_guard() { set_kernel_level(saved); }
    template <class F> void for_each(F f) {
        for (int level = KL_PORTABLE; level < KL_NUM; ++level) {
            if (!set_kernel_level(level)) continue;
            SCOPED_TRACE(kernel_level_names[level]);
            f(level);
        }
    }
};

// A matrix of taxa x chars bases drawn from seed (a few cells missing or polymorphic), every
// column given twice where twice is set (patterns of weight 2), as read_matrix reads it.
std::string jc_random_matrix(int taxa, int chars, uint32_t seed, bool twice) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::string text = "'Random'\n" + std::to_string(twice ? 2 * chars : chars) + " " +
                       std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
        std::string row;
        for (int c = 0; c < chars; ++c) {
            const uint32_t r = next() % 40;
            row += r == 0 ? "?" : r == 1 ? "[02]" : std::string(1, static_cast<char>('0' + r % 4));
        }
        text += "T" + std::to_string(t) + " " + row + (twice ? row : "") + "\n";
    }
    return text + ";";
}

// A caterpillar of the taxa as "tread" reads it.
std::string jc_caterpillar(int taxa) {
    std::string tree = "tread ";
    for (int t = 0; t < taxa - 1; ++t) tree += "(T" + std::to_string(t) + " ";
    tree += "T" + std::to_string(taxa - 1) + std::string(static_cast<size_t>(taxa - 1), ')');
    return tree + ";";
}

// The value at given lengths and the search's optimum and lengths, to the bit, on every level:
// patterns of weight 1 and 2 (the slope without and with weights), counts of patterns that leave
// one to three of the last four to the end, and a tree deep enough that its vectors are rescaled,
// some patterns of a block of four and not others (unrescaled, they would fall to 0).
TEST(JukesCantor, WideLoopsGiveThePlainValuesToTheBit) {
    struct fixture {
        int taxa, chars;
        bool twice, deep;
    };
    for (const fixture& f : {fixture{9, 21, false, false}, fixture{12, 30, true, false},
                             fixture{7, 3, false, false}, fixture{120, 6, false, true}}) {
        SCOPED_TRACE(std::to_string(f.taxa) + " taxa, " + std::to_string(f.chars) + " characters");
        test::read_matrix(jc_random_matrix(f.taxa, f.chars, 7u + f.taxa, f.twice).c_str());
        bool ok;
        std::string printed = test::run_commands(jc_caterpillar(f.taxa), &ok);
        ASSERT_TRUE(ok) << printed;
        struct outcome {
            double value, optimum;
            std::vector<double> lengths;
        } plain;
        level_guard levels;
        levels.for_each([&](int level) {
            outcome now;
            char* mark = test::jc_buffers_for_tree_0();
            // long lengths and some of zero; on the deep tree short ones, under which every
            // base that differs costs much, so that rows fall below the rescaling floor at
            // different depths
            for (int n = 0; n < nodz; ++n) blen[n] = f.deep ? 1e-7 * (1 + n % 3) : 0.3 * (n % 5);
            now.value = jc_in_out();
            test::run_commands("rseed 1;", &ok);
            seed_random();
            now.optimum = jc_tree_loglik(mem_tree[0], 0);
            now.lengths.assign(blen, blen + nodz);
            ram_release_low(mark);
            if (level == KL_PORTABLE) {
                plain = now;
                return;
            }
            EXPECT_EQ(now.value, plain.value);
            EXPECT_EQ(now.optimum, plain.optimum);
            EXPECT_EQ(now.lengths, plain.lengths);
        });
    }
}

// The loops over the patterns in both forms on the same vectors, to the bit: rows with zeros,
// even rows (they say nothing about a branch), all-zero rows (left out of the coefficients),
// rows near and below the rescaling floor among ordinary ones, and every count of patterns
// from 1 to 11 (the last block of four partly filled).
TEST(JukesCantor, PatternLoopsAlikeInBothForms) {
    if (!kernel_level_supported(KL_AVX2)) GTEST_SKIP() << "no AVX2 here";
    // values with every bit of the mantissa used, so that the order of sums shows
    std::mt19937_64 bits(12345);
    auto uniform = [&bits] { return static_cast<double>(bits() >> 11) * 0x1.0p-53; };
    const int most = 11;
    std::vector<double> vx(4 * most), vy(4 * most), sx(most), sy(most), weight(most);
    for (int k = 0; k < most; ++k) {
        for (int i = 0; i < 4; ++i) {
            const double u = uniform();
            vx[4 * k + i] = k == 2 ? 0.0 : k == 5 ? 0.5 : k == 7 ? 1e-152 * u : u < 0.2 ? 0 : u;
            vy[4 * k + i] = k == 2 ? 0.0 : k == 8 ? 1e-151 * uniform() : uniform();
        }
        sx[k] = -uniform();
        sy[k] = -3 * uniform();
        weight[k] = 1 + k % 3;
    }
    auto same_bits = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
    };
    for (int npat = 1; npat <= most; ++npat) {
        SCOPED_TRACE(npat);
        for (double t : {0.0, 0.01, 0.7, 40.0}) {
            const double e = std::exp(-t), same = 0.25 + 0.75 * e, other = 0.25 - 0.25 * e;
            std::vector<double> out[2], os[2], site[2], a[2], b[2], w[2];
            int count[2];
            bool says[2];
            for (int wide = 0; wide < 2; ++wide) {
                out[wide].assign(4 * npat, -1);
                os[wide].assign(npat, -1);
                site[wide].assign(npat, -1);
                a[wide].assign(npat, -1);
                b[wide].assign(npat, -1);
                w[wide].assign(npat, -1);
                jc_pattern_rows(wide, npat, vx.data(), vy.data(), sx.data(), sy.data(), other,
                                same - other, 0.25 - 0.25 * std::exp(-2 * t), std::exp(-2 * t),
                                out[wide].data(), os[wide].data());
                jc_pattern_sites(wide, npat, vx.data(), vy.data(), same, other, site[wide].data());
                count[wide] =
                    jc_pattern_coefs(wide, npat, vx.data(), vy.data(), weight.data(),
                                     a[wide].data(), b[wide].data(), w[wide].data(), &says[wide]);
            }
            EXPECT_TRUE(same_bits(out[0], out[1]));
            EXPECT_TRUE(same_bits(os[0], os[1]));
            EXPECT_TRUE(same_bits(site[0], site[1]));
            EXPECT_EQ(count[0], count[1]);
            EXPECT_EQ(says[0], says[1]);
            EXPECT_TRUE(same_bits(a[0], a[1]) && same_bits(b[0], b[1]) && same_bits(w[0], w[1]));
            if (npat > 2) {
                EXPECT_LT(count[0], npat);  // the all-zero row left out
            }
            if (npat > 8) {
                EXPECT_LT(os[0][8], sx[8] + sy[8] - 300);  // rescaled
            }
        }
    }
}

// best_linear_x from the same coefficients on each level, to the bit: the peak inside, at either
// end, with and without weights, fewer characters than one vector and a few more.
TEST(JukesCantor, BestLinearXAlikeOnEveryLevel) {
    struct row {
        std::vector<double> a, b;
        bool weighted;
    };
    const std::vector<row> rows = {
        {{0.2, 0.5, 0.9, 0.1, 0.3, 0.6, 0.7}, {0.8, -0.5, 0.1, -0.1, 0.7, -0.4, 0.3}, false},
        {{0.2, 0.5, 0.9, 0.1, 0.3, 0.6, 0.7}, {0.8, -0.5, 0.1, -0.1, 0.7, -0.4, 0.3}, true},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, {0.9, 0.8, 0.7, 0.6, 0.5}, false},  // the peak at 1
        {{0.9, 0.8, 0.7, 0.6, 0.5, 0.4}, {-0.9, -0.7, -0.7, -0.6, -0.5, -0.3}, true},  // at lo
        {{0.4, 0.6, 0.5}, {0.6, -0.6, 0.2}, false},
    };
    level_guard levels;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const row& r = rows[i];
        std::vector<double> w(r.a.size());
        for (size_t k = 0; k < w.size(); ++k) w[k] = 1 + 0.5 * static_cast<double>(k % 3);
        const int n = static_cast<int>(r.a.size());
        std::vector<double> plain;
        levels.for_each([&](int level) {
            std::vector<double> found;
            for (double x0 : {0.5, 1e-12, 0.999})
                found.push_back(best_linear_x(r.a.data(), r.b.data(),
                                              r.weighted ? w.data() : nullptr, n, std::exp(-40.0),
                                              x0));
            if (level == KL_PORTABLE) {
                plain = found;
                if (i == 2) {
                    EXPECT_EQ(found[0], 1.0);
                }
                if (i == 3) {
                    EXPECT_EQ(found[0], std::exp(-40.0));
                }
                return;
            }
            EXPECT_EQ(found, plain);
        });
    }
}

}  // namespace
