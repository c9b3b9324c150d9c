// Pruning a tree to a taxon set: the worked cases (two taxa left, polytomies kept, nothing
// removed, a clade's root becoming the root, absent taxa), the error with the tree left
// alone, and random trees against brute-force clusters restricted to the kept taxa.
#include "trees/prune.h"
#include "trees/tree_repr.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;
using test::parse_tree;
using test::used;
using V = std::vector<int32_t>;
using Flags = std::vector<int8_t>;

TEST(Prune, WorkedCases) {
    test::tree_data data(5);
    V tree = parse_tree("(((0 1) 2)(3 4))");
    prune_tree_to_taxa(tree.data(), Flags{0, 1, 1, 1, 0}.data());
    EXPECT_EQ(used(tree), (V{5, 0, 0, 0, 5, 6}));

    // polytomies stay; negative flags keep
    tree = parse_tree("((0 1 2 3) 4)");
    prune_tree_to_taxa(tree.data(), Flags{-1, 0, 0, -5, 1}.data());
    EXPECT_EQ(used(tree), (V{5, 5, 5, 5, 0, 6}));

    // nothing removed: the same topology, numbered canonically
    tree = parse_tree("((0 1)(2 (3 4)))", {8, 6, 7});
    V canonical = tree;
    canonical_renumber(canonical.data());
    prune_tree_to_taxa(tree.data(), Flags(5, 0).data());
    EXPECT_EQ(used(tree), used(canonical));

    // all kept taxa in one clade: its root becomes the root, the nodes above it go
    data.resize(6);
    tree = parse_tree("((((0 1) 2) 3)(4 5))");
    prune_tree_to_taxa(tree.data(), Flags{0, 0, 0, 1, 1, 1}.data());
    EXPECT_EQ(used(tree), (V{7, 7, 6, 0, 0, 0, 8, 6}));

    // an absent taxon counts for nothing and flagging it changes nothing
    tree = parse_tree("((0 1)(2 4))");
    V other = tree;
    prune_tree_to_taxa(tree.data(), Flags{0, 0, 0, 1, 0, 0}.data());
    prune_tree_to_taxa(other.data(), Flags{0, 0, 0, 0, 0, 0}.data());
    EXPECT_EQ(used(tree), used(other));
}

TEST(Prune, FewerThanTwoTaxaLeftIsRefusedAndTheTreeKept) {
    test::tree_data data(5);
    V tree = parse_tree("((0 1)(2 4))");  // 3 absent
    const V before = tree;
    for (Flags flags : {Flags{1, 1, 1, 0, 0}, Flags{1, 1, 1, 0, 1}}) {
        std::string text = test::error_of([&] { prune_tree_to_taxa(tree.data(), flags.data()); });
        EXPECT_NE(text.find("Tree must have two or more taxa"), std::string::npos) << text;
        EXPECT_EQ(tree, before);
    }
}

TEST(Prune, RandomTreesKeepExactlyTheRestrictedGroups) {
    test::tree_data data(5);
    test::tree_maker maker(1234567);
    for (int round = 0; round < 400; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        Flags flags(static_cast<size_t>(nt));
        uint64_t keep = 0;
        int percent = maker.below(90);
        for (int t = 0; t < nt; ++t) {
            flags[t] = static_cast<int8_t>(maker.below(100) < percent ? 1 + maker.below(5)
                                                                      : -maker.below(3));
            if (flags[t] <= 0 && tree[t] != 0) keep |= uint64_t{1} << t;
        }
        if (__builtin_popcountll(keep) < 2) continue;
        std::set<uint64_t> expected;
        for (uint64_t c : test::clusters(tree))
            if (__builtin_popcountll(c & keep) >= 2) expected.insert(c & keep);
        V pruned = tree;
        prune_tree_to_taxa(pruned.data(), flags.data());
        std::multiset<uint64_t> got = test::clusters(used(pruned));
        // every group once: no node left with a single child
        ASSERT_EQ(got, std::multiset<uint64_t>(expected.begin(), expected.end()))
            << "round " << round;
        ASSERT_EQ(test::clusters_by_node(used(pruned))[nt], keep);
        ASSERT_TRUE(tree_is_valid(pruned.data())) << "round " << round;
        ASSERT_EQ(used(pruned), test::numbered_by_clusters(pruned, true)) << "round " << round;
        for (int t = 0; t < nt; ++t) {
            if (!(keep >> t & 1)) {
                ASSERT_EQ(pruned[t], 0);
            }
        }
        // what lies beyond the node count is left as it was
        ASSERT_EQ(V(pruned.begin() + pruned[nt], pruned.end()),
                  V(tree.begin() + pruned[nt], tree.end()));
    }
}
