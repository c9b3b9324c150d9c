// The compact tree coder. Plan: the two worked records byte for byte; random complete trees
// (binary and with polytomies, several sizes, both word widths) decode to their canonical
// form; two taxa need no word; damaged records (impossible sizes, missing or extra bits,
// places that do not exist) are refused with a reason and never stored half-read.
#include "trees/compact_trees.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>
#include <vector>

using namespace zem;

namespace {

using vec = std::vector<int32_t>;

template <class W> vec round_trip(const vec& tree, int* bits = nullptr) {
    std::vector<W> words;
    int b = encode_compact_tree(tree.data(), words);
    if (bits) *bits = b;
    vec out(static_cast<size_t>(nodz), -7);
    const char* fault =
        decode_compact_tree(words.data(), static_cast<int>(words.size()), out.data());
    EXPECT_EQ(fault, nullptr) << fault;
    return test::used(out);
}

TEST(CompactTrees, WorkedRecords) {
    test::tree_data data(4);
    struct {
        const char* tree;
        uint16_t word;
        int bits;
    } cases[] = {{"((0 1)(2 3))", 0x34, 7}, {"(0 1 2 3)", 0x3B, 6}};
    for (auto& c : cases) {
        vec tree = test::parse_tree(c.tree);
        std::vector<uint16_t> words;
        EXPECT_EQ(encode_compact_tree(tree.data(), words), c.bits) << c.tree;
        ASSERT_EQ(words.size(), 1u) << c.tree;
        EXPECT_EQ(words[0], c.word) << c.tree;
        EXPECT_EQ(round_trip<uint16_t>(tree), test::numbered_by_clusters(tree, true)) << c.tree;
    }
}

TEST(CompactTrees, RandomTreesComeBackCanonical) {
    for (int taxa : {3, 4, 5, 9, 17, 40, 64}) {
        test::tree_data data(taxa);
        test::tree_maker maker(static_cast<uint32_t>(taxa));
        for (int k = 0; k < 60; ++k) {
            vec tree = maker.make(0, k % 2 ? 35 : 0);
            vec want = test::numbered_by_clusters(test::used(tree), true);
            int bits16 = 0, bits32 = 0;
            EXPECT_EQ(round_trip<uint16_t>(tree, &bits16), want) << taxa << " taxa, tree " << k;
            EXPECT_EQ(round_trip<uint32_t>(tree, &bits32), want) << taxa << " taxa, tree " << k;
            EXPECT_EQ(bits16, bits32);
        }
    }
}

TEST(CompactTrees, TwoTaxaNeedNoWord) {
    test::tree_data data(2);
    vec tree = {2, 2, 3};
    std::vector<uint16_t> words;
    EXPECT_EQ(encode_compact_tree(tree.data(), words), 0);
    EXPECT_TRUE(words.empty());
    vec out(3, 9);
    EXPECT_EQ(decode_compact_tree(words.data(), 0, out.data()), nullptr);
    EXPECT_EQ(out, tree);
    uint16_t one = 0;
    EXPECT_NE(decode_compact_tree(&one, 1, out.data()), nullptr);
}

TEST(CompactTrees, DamagedRecordsAreRefused) {
    test::tree_data data(4);
    struct {
        std::vector<uint16_t> words;
        const char* why;
    } cases[] = {
        {{}, "no word for four taxa"},
        {{0x34, 0}, "a word more than the stream needs"},
        {{0x34 | 0x80}, "a bit set past the stream"},
        {{0x6}, "split label 3 while only labels 0 to 2 exist"},
        {{0x5}, "join through the stem"},
        {{0x34, 0, 0, 0, 0}, "more words than taxa"},
    };
    for (auto& c : cases) {
        vec out(static_cast<size_t>(nodz), 0);
        EXPECT_NE(decode_compact_tree(c.words.data(), static_cast<int>(c.words.size()), out.data()),
                  nullptr)
            << c.why;
    }
    // A stream cut short: the codes of 17 taxa take more than one word.
    test::tree_data big(17);
    test::tree_maker maker(3);
    vec tree = maker.make(0, 0);
    std::vector<uint16_t> words;
    encode_compact_tree(tree.data(), words);
    ASSERT_GT(words.size(), 1u);
    vec out(static_cast<size_t>(nodz), 0);
    EXPECT_NE(decode_compact_tree(words.data(), static_cast<int>(words.size()) - 1, out.data()),
              nullptr);
}

}  // namespace
