// Node sizes and representative taxa: sizes against brute-force clusters on random trees,
// each representative one of its node's taxa (the first of the last child), the working form
// left describing the tree.
#include "trees/node_sizes.h"
#include "trees/tree_repr.h"
#include "trees/tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;
using V = std::vector<int32_t>;

TEST(NodeSizes, WorkedCase) {
    test::tree_data data(10);
    V tree = test::parse_tree("((0 9) 7 (5 6))");  // (0 9)=11, (5 6)=12
    V sizes(static_cast<size_t>(nodz), -9), first(sizes), list(sizes);
    EXPECT_EQ(node_sizes_and_first_taxa(tree.data(), sizes.data(), first.data(), list.data()), 3);
    EXPECT_EQ(sizes[nt], 5);
    EXPECT_EQ(sizes[11], 2);
    EXPECT_EQ(sizes[3], 1);  // absent, still a terminal
    // children by decreasing highest taxon: the last child holds the lowest of them
    EXPECT_EQ(first[11], 0);
    EXPECT_EQ(first[nt], 5);
    EXPECT_EQ(first[4], 4);
    EXPECT_EQ(lef[nt], 11);
}

TEST(NodeSizes, RandomTreesAgainstClusters) {
    test::tree_data data(5);
    test::tree_maker maker(2718);
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        V sizes(static_cast<size_t>(nodz)), first(sizes), list(sizes);
        int n = node_sizes_and_first_taxa(tree.data(), sizes.data(), first.data(), list.data());
        ASSERT_EQ(n, tree[nt] - nt);
        std::vector<uint64_t> c = test::clusters_by_node(tree);
        for (int v = nt; v < tree[nt]; ++v) {
            ASSERT_EQ(sizes[v], __builtin_popcountll(c[v])) << "round " << round;
            ASSERT_TRUE(c[v] >> first[v] & 1) << "round " << round;
            int last = -1;
            for (int k = lef[v]; k >= 0; k = sis[k]) last = k;
            ASSERT_EQ(first[v], first[last]);
        }
    }
}
