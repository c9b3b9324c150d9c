// Renumbering: the canonical order on the worked examples and on random trees against an
// order computed from the clusters alone (idempotent, independent of the old numbers), the
// values and labels that move with their nodes, the drawing order with dropped nodes, and the
// arena left as found.
#include "trees/renumber.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;
using test::parse_tree;
using test::used;
using V = std::vector<int32_t>;

TEST(CanonicalRenumber, WorkedExamples) {
    test::tree_data data(4);
    // ((0,2),(1,3)) with the pairs numbered the other way round
    V tree = parse_tree("((0 2)(1 3))", {6, 5});
    canonical_renumber(tree.data());
    EXPECT_EQ(tree, (V{5, 6, 5, 6, 7, 4, 4}));

    data.resize(5);
    tree = parse_tree("(0 (1 4) 2)", {}, 77);
    canonical_renumber(tree.data());
    // taxon 3 absent keeps 0; entries 7 and 8 are not part of the tree
    EXPECT_EQ(tree, (V{5, 6, 5, 0, 6, 7, 5, 77, 77}));
}

TEST(CanonicalRenumber, RandomTreesMatchTheClusterOrder) {
    test::tree_data data(5);
    test::tree_maker maker(20240501);
    char* low = ram_low_mark();
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        V expected = test::numbered_by_clusters(tree, true);
        V junk_after(tree.begin() + tree[nt], tree.end());
        canonical_renumber(tree.data());
        ASSERT_EQ(used(tree), expected) << "round " << round;
        // nothing beyond the node count is written
        ASSERT_EQ(V(tree.begin() + tree[nt], tree.end()), junk_after);
        V again = tree;
        canonical_renumber(again.data());
        ASSERT_EQ(again, tree);
    }
    EXPECT_EQ(ram_low_mark(), low);
}

TEST(CanonicalRenumber, ValuesAndLabelsFollowTheirNodes) {
    test::tree_data data(4);
    V tree = parse_tree("((0 2)(1 3))", {6, 5});
    // values by node: each internal node's value names its group
    V values = {0, 1, 2, 3, 4, 13, 2};
    std::vector<const char*> labels = {"t0", "t1", "t2", "t3", "root", "(1 3)", "(0 2)"};
    V copy = tree;
    renumber_tree_with_values(tree.data(), values.data());
    renumber_tree_with_labels(copy.data(), labels.data());
    EXPECT_EQ(tree, (V{5, 6, 5, 6, 7, 4, 4}));
    EXPECT_EQ(copy, tree);
    EXPECT_EQ(values, (V{0, 1, 2, 3, 4, 2, 13}));
    EXPECT_STREQ(labels[5], "(0 2)");
    EXPECT_STREQ(labels[6], "(1 3)");
    EXPECT_STREQ(labels[4], "root");

    // doubles are 64-bit labels too; a null array moves nothing
    std::vector<double> widths = {0, 0, 0, 0, 0, 1.5, 2.5};
    V other = parse_tree("((0 2)(1 3))", {6, 5});
    renumber_tree_with_labels(other.data(), widths.data());
    EXPECT_EQ(widths[5], 2.5);
    renumber_tree_with_values(other.data(), nullptr);
    EXPECT_EQ(other, tree);
}

TEST(RenumberTree, DrawingOrderExamples) {
    test::tree_data data(3);
    V tree = parse_tree("((0 1) 2)", {4});
    renumber_tree(tree.data(), nullptr);
    EXPECT_EQ(used(tree), (V{4, 4, 3, 5, 3}));

    data.resize(4);
    tree = parse_tree("((0 1)(2 3))", {5, 6});
    V labelled = tree;
    renumber_tree(tree.data(), nullptr);
    EXPECT_EQ(tree, (V{6, 6, 5, 5, 7, 4, 4}));
    renumber_tree_with_labels(labelled.data(), static_cast<int64_t*>(nullptr));
    EXPECT_EQ(labelled, (V{5, 5, 6, 6, 7, 4, 4}));
}

TEST(RenumberTree, DroppedNodesHandTheirChildrenUp) {
    test::tree_data data(3);
    V tree = parse_tree("((0 1) 2)", {4});
    V removed = {0, 0, 0, 1, 1};  // the root's flag is cleared, the pair dropped
    renumber_tree(tree.data(), removed.data());
    EXPECT_EQ(used(tree), (V{3, 3, 3, 4}));
    EXPECT_EQ(removed[3], 0);

    // a chain of dropped nodes above several taxa: ((((0 1) 2) 3) (4 5))
    data.resize(6);
    tree = parse_tree("((((0 1) 2) 3)(4 5))", {7, 8, 9, 10});
    removed.assign(11, 0);
    removed[8] = removed[9] = 1;  // ((0 1) 2) and (((0 1) 2) 3)
    renumber_tree(tree.data(), removed.data());
    EXPECT_EQ(used(tree), (V{8, 8, 6, 6, 7, 7, 9, 6, 6}));
}

TEST(RenumberTree, RandomTreesWithDropsKeepTheOtherGroups) {
    test::tree_data data(5);
    test::tree_maker maker(77);
    char* low = ram_low_mark();
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        std::vector<uint64_t> by_node = test::clusters_by_node(tree);
        V removed(static_cast<size_t>(nodz), 0);
        std::multiset<uint64_t> kept;
        for (int v = nt; v < tree[nt]; ++v) {
            if (v > nt && maker.below(3) == 0)
                removed[v] = 1;
            else
                kept.insert(by_node[v]);
        }
        removed[nt] = 5;
        renumber_tree(tree.data(), removed.data());
        ASSERT_EQ(test::clusters(used(tree)), kept) << "round " << round;
        ASSERT_EQ(used(tree), test::numbered_by_clusters(tree, false)) << "round " << round;
        V again = tree;
        renumber_tree(again.data(), nullptr);
        ASSERT_EQ(again, tree);
    }
    EXPECT_EQ(ram_low_mark(), low);
}

TEST(CountTerminalsPerNode, CountsPresentTaxaBelowEachNode) {
    test::tree_data data(6);
    V tree = parse_tree("((0 1 5) 2 (3))", {8, 7});
    V counts(static_cast<size_t>(nodz), -9);
    count_terminals_per_node(tree.data(), counts.data());
    // taxon 4 is absent but counts 1 as a terminal; (3) alone is node 6
    EXPECT_EQ(V(counts.begin(), counts.begin() + tree[nt]), (V{1, 1, 1, 1, 1, 1, 5, 1, 3}));
}
