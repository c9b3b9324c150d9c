// Bit tables and string helpers: the tables built at start-up against direct computation,
// and the option matching every parser relies on.
#include "interp/bits.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <bit>
#include <string>

using namespace zem;

TEST(BitTables, AgreeWithDirectCountsOverAllWordsOfInterest) {
    // Runs first, since the checks below read tables that are built at start-up.
    test::init();
    // Zero has no set bit, so each table holds a value no real bit position can take: 8 and 255.
    // The loop therefore starts at 1.
    EXPECT_EQ(lobix[0], 8);
    EXPECT_EQ(hibix[0], 255);
    for (unsigned i = 1; i < 256; ++i) {
        EXPECT_EQ(lobix[i], std::countr_zero(i)) << i;
        // For i = 5 there are 29 leading zeros in 32 bits, so the highest set bit is 31 - 29 = 2.
        EXPECT_EQ(hibix[i], 31 - std::countl_zero(i)) << i;
    }
    for (unsigned i = 0; i < 65536; ++i) ASSERT_EQ(tmems[i], std::popcount(i)) << i;
    // Bits at both ends, words whose low half is empty (0x00010000 has its lowest bit at 16), and
    // zero, which must give 32 and -1.
    const uint32_t words[] = {0u, 1u, 2u, 0x80000000u, 0xFFFFFFFFu, 0x00010000u, 0x12345678u,
                              0x00FF0000u, 0x80000001u};
    for (uint32_t w : words) {
        EXPECT_EQ(bit_count(w), std::popcount(w)) << w;
        EXPECT_EQ(lowest_bit(w), w ? std::countr_zero(w) : 32) << w;
        EXPECT_EQ(highest_bit(w), w ? 31 - std::countl_zero(w) : -1) << w;
    }
}

TEST(MatchOption, PrefixesMatchAndOthersGiveTheFirstDifference) {
    test::init();
    EXPECT_EQ(match_option("tr", "trees"), 0);
    EXPECT_EQ(match_option("trees", "trees"), 0);
    EXPECT_EQ(match_option("", "trees"), 0);
    // The result is the typed character minus the option's at the first difference: 120 - 101 =
    // 19.
    EXPECT_EQ(match_option("trx", "trees"), 'x' - 'e');
    EXPECT_NE(match_option("treesx", "trees"), 0);
    EXPECT_NE(match_option("Tr", "trees"), 0);  // case counts here
}

TEST(CompareNocase, EqualIgnoringCaseAndOrderedOtherwise) {
    EXPECT_EQ(compare_nocase("Abc", "aBC"), 0);
    EXPECT_LT(compare_nocase("abc", "abd"), 0);
    // The shorter text ends first, so its closing null is compared with 'c': 0 - 99.
    EXPECT_EQ(compare_nocase("ab", "abc"), -'c');
    EXPECT_GT(compare_nocase("abc", "ab"), 0);
}

TEST(StripComments, RemovesCommentsWithTheirMarkers) {
    // An unclosed comment takes everything up to the end, while a closing marker with no opening
    // one stays as text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/*x*/b", "ab"},
        {"/*/", ""},
        {"/**/", ""},
        {"a/* unclosed", "a"},
        {"a*/b", "a*/b"},
        {"a/ *b", "a/ *b"},
        {"x/*1*/y/*2*/z", "xyz"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        // The text is shortened in place and the string's own size is not updated, so the result
        // is compared as a C string, up to its null.
        strip_comments(s.data());
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

TEST(ChainedCopies, ReturnTheEndOfWhatTheyWrote) {
    char buf[32];
    char* p = copy_str_end("ab", buf);
    // Writing starts on the null left by the first copy, which joins the two texts.
    p = copy_str_end("cd", p);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(p, buf + 4);
    unsigned char bytes[8] = {};
    EXPECT_EQ(fill_byte_sequence(3, 254, bytes), bytes + 3);
    EXPECT_EQ(bytes[0], 254);
    EXPECT_EQ(bytes[2], 0);  // wraps modulo 256
    // A count of zero, or a negative one as for the ints below, gives back the start pointer.
    EXPECT_EQ(fill_bytes(0, 7, bytes), bytes);
    int32_t ints[4] = {};
    EXPECT_EQ(fill_ints(-1, 5, ints), ints);
    EXPECT_EQ(fill_ints(2, 5, ints), ints + 2);
    int32_t copy[4] = {};
    EXPECT_EQ(copy_ints(2, ints, copy), copy + 2);
    EXPECT_EQ(copy[1], 5);
    EXPECT_STREQ(quote_char('x'), "'x'");
}
