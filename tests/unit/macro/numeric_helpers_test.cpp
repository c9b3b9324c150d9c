// The numeric and lookup helpers of the named expressions: substring positions, tree counts,
// the sample standard deviation, folding user arrays (a row of a matrix, an empty range),
// wide random draws within their range, and the ends of character blocks.
#include "data/data.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/numeric_helpers.h"
#include "macro/named/spearman.h"
#include "macro_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace zem;

// The result is the start of the match plus the length of the pattern: "cd" starts at 2 in
// "abcdef", which gives 4. A real match thus gives at least 1, and 0 is free to mean no match, as
// it also does for an empty pattern.
TEST(NumericHelpers, FindSubstringGivesThePositionPastTheFirstMatch) {
    struct { const char *a, *b; int want; } cases[] = {
        {"abcdef", "cd", 4}, {"abcabc", "bc", 3}, {"aaa", "aa", 2}, {"ab", "abc", 0},
        {"abc", "", 0},      {"abc", "x", 0},     {"abc", "abc", 3},
    };
    for (auto& c : cases) EXPECT_EQ(find_substring(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(NumericHelpers, TreeCountsAndStandardDeviation) {
    EXPECT_EQ(num_unrooted_trees(3), 1.0);
    EXPECT_EQ(num_unrooted_trees(4), 3.0);
    EXPECT_EQ(num_unrooted_trees(5), 15.0);
    // For n leaves the count is the product of the odd numbers up to 2n - 5; with 10 leaves that
    // is 3·5·7·9·11·13·15.
    EXPECT_EQ(num_unrooted_trees(10), 2027025.0);
    double x[] = {2, 4, 4, 4, 5, 5, 7, 9};
    // The mean is 5 and the squared deviations add up to 32; the root of 32/7 is 2.138. A single
    // value would divide by n - 1 = 0, so the answer is NaN.
    EXPECT_NEAR(stddev_of_values(x, 8), 2.1380899352993952, 1e-12);
    EXPECT_TRUE(std::isnan(stddev_of_values(x, 1)));
}

TEST(NumericHelpers, WideRandomDrawsStayInTheirRange) {
    seed = 7;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(macro_random_below(1), 0);
    for (uint64_t n : {40000ull, 32767ull, 49149ull, 100001ull, 5000000ull}) {
        // Both start outside the range, so the first draw replaces them.
        int64_t lo = n, hi = -1;
        for (int i = 0; i < 20000; ++i) {
            int64_t r = macro_random_below(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, static_cast<int64_t>(n));
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        // the draws reach both ends of the range, not only its first 15 bits
        EXPECT_LT(lo, static_cast<int64_t>(n / 100)) << n;
        // For n = 40000 some draw must pass 39600, which one macro_random(), at most 32767, cannot
        // reach.
        EXPECT_GT(hi, static_cast<int64_t>(n - n / 100)) << n;
    }
}

TEST(NumericHelpers, BlockEnds) {
    std::vector<char_code_rec> codes(5);
    uint32_t blocks[] = {1, 1, 2, 2, 3};
    for (int c = 0; c < 5; ++c) codes[c].block = blocks[c];
    // The global table points into a local vector during the test, so it has to be put back before
    // the vector is destroyed. The checks in between are EXPECTs, which do not return early.
    char_code_rec* saved_codes = charcodes;
    int saved_nc = nc;
    charcodes = codes.data();
    nc = 5;
    EXPECT_EQ(first_character_of_block(2), 2);
    EXPECT_EQ(last_character_of_block(2), 3);
    // No character is in block 4, and the answer is then nc, one past the last character.
    EXPECT_EQ(first_character_of_block(4), 5);
    EXPECT_EQ(first_character_of_block(1), 0);
    EXPECT_EQ(last_character_of_block(3), 4);
    EXPECT_EQ(last_character_of_block(0), 0);
    charcodes = saved_codes;
    nc = saved_nc;
}

TEST(NumericHelpers, FoldTakesOneRowOfAMatrixOrNothing) {
    ASSERT_TRUE(test::macros_off_with_default_settings());
    ASSERT_TRUE(test::run_commands("macro=; var: m[2 3]; set m[0 0] 5; set m[0 1] 6; set m[0 2] 1;"
                                   "set m[1 0] 8; set m[1 1] 3; set m[1 2] 9;"));
    int v = lookup_variable_name("m");
    ASSERT_GE(v, 0);
    // The last two arguments are the first row and the number of rows, with -1 for all that
    // remain. Row 1 holds 8 3 9, so its minimum is 3; over both rows the sum is 32 and the mean
    // 32/6.
    EXPECT_EQ(fold_array_values(v, v, 'i', 0, 1, 1), 3);
    EXPECT_EQ(fold_array_values(v, v, 'i', 0, 0, -1), 1);
    EXPECT_EQ(fold_array_values(v, v, 'a', 0, 0, -1), 9);
    EXPECT_EQ(fold_array_values(v, v, 'u', 0, 0, 1), 12);
    EXPECT_EQ(fold_array_values(v, v, 'e', 0, 0, -1), 32.0 / 6);
    // There is no row 2: a minimum over nothing stays at 1e201, also in mimame, whereas the mean
    // of nothing is NaN.
    EXPECT_EQ(fold_array_values(v, v, 'i', 0, 2, 1), 1e201);
    EXPECT_EQ(mimame, 1e201);
    EXPECT_TRUE(std::isnan(fold_array_values(v, v, 'e', 0, 5, -1)));
    test::run_commands("macro-;");
}

TEST(NumericHelpers, FoldSkipsASubArrayWhosePointerWasOverwritten) {
    ASSERT_TRUE(test::macros_off_with_default_settings());
    ASSERT_TRUE(test::run_commands("macro prot 1; macro=; var: m[2 2]; set m[1 0] 4; set m[1 1] 6;"
                                   "set m[0] 5000;"));
    int v = lookup_variable_name("m");
    ASSERT_GE(v, 0);
    // m[0] held the way to the first row until 5000 was stored there. Only 4 and 6 of the second
    // row may count, and 5000 itself must not be taken for a value.
    EXPECT_EQ(fold_array_values(v, v, 'a', 0, 0, -1), 6);
    EXPECT_EQ(fold_array_values(v, v, 'u', 0, 0, -1), 10);
    test::run_commands("macro-; macro prot 2;");
}

TEST(NumericHelpers, DenseRanksShareTiesAndPutValuesThatAreNoNumbersLast) {
    double x[] = {9, 5, 1, 5};
    int index[4];
    dense_rank_in_place(x, index, 4);
    EXPECT_EQ(std::vector<double>(x, x + 4), (std::vector<double>{2, 1, 0, 1}));
    std::vector<double> y(40, 3.0);
    // NaN compares false with everything, so an ordinary "less than" gives no consistent order.
    // Here every third value is NaN; the equal 3.0s must share rank 0, and the NaNs must get some
    // other rank.
    for (int i = 0; i < 40; i += 3) y[i] = std::nan("");
    std::vector<int> idx(40);
    dense_rank_in_place(y.data(), idx.data(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(y[i] == 0, i % 3 != 0) << i;
}
