// The working form, re-rooting, equality and validity: the child order of the form built
// from a vector and the breadth-first node list (on a worked case and on random trees
// against brute-force child lists), re-rooting on taxa, internal nodes and inside a clade
// (worked cases, then random trees: the unrooted splits stay, the result is canonical, a
// second re-rooting changes nothing), and the validity check's table of broken vectors.
#include "trees/tree_repr.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;
using test::parse_tree;
using test::used;
using V = std::vector<int32_t>;

namespace {

// Children of v as the form lists them.
V children(int v) {
    V out;
    for (int c = lef[v]; c >= 0; c = sis[c]) out.push_back(c);
    return out;
}

// Children of v from the vector, by decreasing highest taxon below (a taxon is its own).
V expected_children(const V& tree, int v) {
    std::vector<uint64_t> c = test::clusters_by_node(tree);
    V out;
    for (int i = 0; i < tree[nt]; ++i)
        if (i != nt && tree[i] == v && c[i]) out.push_back(i);
    std::sort(out.begin(), out.end(), [&](int a, int b) { return c[a] > c[b]; });
    return out;
}

}  // namespace

TEST(WorkingForm, ChildrenByDecreasingHighestTaxon) {
    test::tree_data data(10);
    V tree = parse_tree("((0 9) 7 (5 6))");  // taxa 1 to 4 and 8 absent
    int pair09 = 11, pair56 = 12;
    ASSERT_EQ(tree[0], pair09);
    anc_to_lefsis(tree.data());
    EXPECT_EQ(children(nt), (V{pair09, 7, pair56}));
    EXPECT_EQ(children(pair09), (V{9, 0}));
    EXPECT_EQ(sis[nt], -1);
    for (int t : {1, 2, 3, 4, 8}) {
        EXPECT_EQ(lef[t], -1);
        EXPECT_EQ(sis[t], -1);
    }

    V list(static_cast<size_t>(nodz), -9);
    EXPECT_EQ(postorder_nodes(list.data(), tree.data()), 3);
    EXPECT_EQ(V(list.begin(), list.begin() + 3), (V{nt, pair09, pair56}));
    EXPECT_EQ(nodfork[nt], 3);
    EXPECT_EQ(nodfork[pair09], 2);
    EXPECT_EQ(nodfork[7], 0);

    tree = parse_tree("(0 3 7)");
    EXPECT_EQ(postorder_nodes(nodlist, tree.data()), 1);
    EXPECT_EQ(nodlist[0], nt);
    EXPECT_EQ(children(nt), (V{7, 3, 0}));
}

TEST(WorkingForm, RandomTreesAgainstBruteForceChildLists) {
    test::tree_data data(5);
    test::tree_maker maker(4242);
    char* low = ram_low_mark();
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        int n = postorder_nodes(nodlist, tree.data());
        ASSERT_EQ(n, tree[nt] - nt);
        V position(static_cast<size_t>(nodz), -1);
        for (int i = 0; i < n; ++i) position[nodlist[i]] = i;
        for (int v = 0; v < tree[nt]; ++v) {
            if (v < nt && tree[v] == 0) {
                ASSERT_EQ(lef[v], -1);
                continue;
            }
            V kids = expected_children(tree, v);
            ASSERT_EQ(children(v), kids) << "round " << round << " node " << v;
            if (v >= nt) {
                ASSERT_EQ(nodfork[v], static_cast<int>(kids.size()));
            }
            // breadth-first: every internal node after its ancestor, children in sibling order
            if (v > nt) {
                ASSERT_GT(position[v], position[tree[v]]);
            }
        }
        V copy = tree;
        anc_to_lefsis(copy.data());
        for (int v = nt; v < tree[nt]; ++v) ASSERT_EQ(children(v), expected_children(tree, v));
    }
    EXPECT_EQ(ram_low_mark(), low);
}

TEST(Reroot, WorkedCases) {
    test::tree_data data(5);
    // a root of three children is split first; with a root of two the result is the same
    V expected = {6, 6, 7, 5, 8, 9, 7, 8, 5};
    for (const char* text : {"(0 1 (2 (3 4)))", "((0 1)(2 (3 4)))"}) {
        V tree = parse_tree(text, {}, 0);
        EXPECT_EQ(reroot_anc(tree.data(), 3, nt), 1) << text;
        EXPECT_EQ(tree, expected) << text;
    }
    // on an internal node: ((3 4) (2 (0 1)))
    V tree = parse_tree("((0 1)(2 (3 4)))");
    EXPECT_EQ(reroot_anc(tree.data(), 7, nt), 1);
    EXPECT_EQ(used(tree), (V{6, 6, 7, 8, 8, 9, 7, 5, 5}));
    // inside a clade: ((0 (1 (2 3))) 4) re-rooted within (0 (1 (2 3))) on 3
    tree = parse_tree("((0 (1 (2 3))) 4)");
    ASSERT_EQ(tree[0], 8);
    EXPECT_EQ(reroot_anc(tree.data(), 3, 8), 1);
    EXPECT_EQ(used(tree), (V{6, 6, 7, 8, 5, 9, 7, 8, 5}));
}

TEST(Reroot, RefusalsAndNoOpsLeaveTheTreeAlone) {
    test::tree_data data(5);
    // not canonical on purpose: a call that changes nothing does not renumber either
    V tree = parse_tree("((0 1)(2 (3 4)))", {8, 6, 7}, 0);
    const V before = tree;
    EXPECT_EQ(reroot_anc(tree.data(), 7, nt), 1);  // (2 (3 4)) hangs from the root
    EXPECT_EQ(tree, before);
    EXPECT_EQ(reroot_anc(tree.data(), 3, 6), 1);  // 3 hangs from (3 4)
    EXPECT_EQ(tree, before);
    V absent = parse_tree("((0 1)(2 4))");
    V absent_before = absent;
    EXPECT_EQ(reroot_anc(absent.data(), 3, nt), 0);
    EXPECT_EQ(absent, absent_before);
    EXPECT_EQ(reroot_anc(tree.data(), 0, 7), 0);    // 7 is not above 0
    EXPECT_EQ(reroot_anc(tree.data(), nt, nt), 0);  // the root cannot hang from itself
    EXPECT_EQ(tree, before);
}

TEST(Reroot, RandomTreesKeepTheirSplits) {
    test::tree_data data(5);
    test::tree_maker maker(9001);
    char* low = ram_low_mark();
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(56));
        V tree = maker.make();
        canonical_renumber(tree.data());  // a node already under the root is left as it is
        std::set<uint64_t> splits = test::unrooted_splits(tree);
        std::vector<uint64_t> before = test::clusters_by_node(tree);
        int x;
        do x = maker.below(tree[nt]);
        while (x == nt || before[x] == 0);
        bool already = tree[x] == nt;
        ASSERT_EQ(reroot_anc(tree.data(), x, nt), 1);
        ASSERT_EQ(test::unrooted_splits(tree), splits) << "round " << round;
        ASSERT_EQ(used(tree), test::numbered_by_clusters(tree, true)) << "round " << round;
        ASSERT_TRUE(tree_is_valid(tree.data()));
        // the node rerooted on hangs from the root with its group (its number may change)
        std::vector<uint64_t> after = test::clusters_by_node(tree);
        int y = -1;
        for (int v = 0; v < tree[nt]; ++v)
            if (v != nt && tree[v] == nt && after[v] == before[x]) y = v;
        ASSERT_GE(y, 0) << "round " << round;
        int root_children = 0;
        for (int v = 0; v < tree[nt]; ++v) root_children += v != nt && tree[v] == nt;
        if (!already) {
            ASSERT_EQ(root_children, 2);
        }
        V again = tree;
        ASSERT_EQ(reroot_anc(again.data(), y, nt), 1);
        ASSERT_EQ(again, tree);
    }
    EXPECT_EQ(ram_low_mark(), low);
}

TEST(TreesEqual, NodeCountFirstThenEveryEntry) {
    test::tree_data data(3);
    V a = {4, 4, 3, 5, 3};
    V b = a;
    EXPECT_EQ(trees_equal(a.data(), b.data()), 1);
    b[0] = 3;
    EXPECT_EQ(trees_equal(a.data(), b.data()), 0);
    V c = {4, 4, 3, 6, 3};  // the same entries with another node count
    EXPECT_EQ(trees_equal(a.data(), c.data()), 0);
    V d = {3, 3, 3, 4, 0};  // beyond the node count nothing is compared
    V e = {3, 3, 3, 4, 9};
    EXPECT_EQ(trees_equal(d.data(), e.data()), 1);
}

TEST(TreeIsValid, BrokenVectors) {
    test::tree_data data(4);
    struct {
        const char* what;
        V tree;
        int valid;
    } cases[] = {
        {"two pairs", {5, 5, 6, 6, 7, 4, 4}, 1},
        {"a taxon absent", {5, 5, 4, 0, 6, 4, 99}, 1},
        {"root with a single internal child", {5, 5, 5, 0, 6, 4, 0}, 1},
        {"internal node with one child", {5, 5, 6, 4, 7, 4, 4}, 0},
        {"internal node with ancestor 0", {5, 5, 6, 6, 7, 0, 4}, 0},
        {"terminal hanging at the node count", {5, 5, 6, 7, 7, 4, 4}, 0},
        {"node count above nodz", {5, 5, 6, 6, 8, 4, 4}, 0},
        {"node count not above the root", {0, 0, 0, 0, 4, 0, 0}, 0},
        {"internal node hanging from a taxon", {5, 5, 6, 6, 7, 4, 1}, 0},
        {"terminal hanging from a taxon", {1, 5, 5, 5, 6, 4, 0}, 0},
        {"two internal nodes hanging from each other", {5, 5, 6, 6, 7, 6, 5}, 0},
    };
    char* low = ram_low_mark();
    for (auto& c : cases) EXPECT_EQ(tree_is_valid(c.tree.data()), c.valid) << c.what;
    EXPECT_EQ(ram_low_mark(), low);
}
