// The random resolution of polytomies: a node of four children gets two new nodes numbered from
// the node count and stays a group, every resolution is binary, a seed repeats it and other
// seeds give other resolutions; a binary tree is only rerooted when that is asked for.
#include "search/schsup/reroot_dichotomize.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>
#include <set>

using namespace zem;
using test::parse_tree;
using V = std::vector<int32_t>;

namespace {
bool below(const V& tree, int v, int node) {
    for (int u = v;; u = tree[u]) {
        if (u == node) return true;
        if (u == nt) return false;
    }
}
struct outgroup_guard {
    int saved = outgroup;
    explicit outgroup_guard(int t) { outgroup = t; }
    ~outgroup_guard() { outgroup = saved; }
};
}  // namespace

TEST(RerootDichotomize, FourChildrenGetTwoNewNodesInsideTheirGroup) {
    test::tree_data data(5);
    outgroup_guard og(0);
    const V start = parse_tree("(0 (1 2 3 4))");
    int n = start[nt], top = start[1];
    std::set<V> seen;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        V tree = start;
        ASSERT_EQ(reroot_dichotomize_trees(tree.data(), seed, 0, 1), 1);
        ASSERT_EQ(tree[nt], n + 2);
        ASSERT_TRUE(tree_is_valid(tree.data()));
        V counts(static_cast<size_t>(nodz), 0);
        children_count(tree.data(), counts.data());
        for (int v = nt; v < tree[nt]; ++v) EXPECT_EQ(counts[v], 2) << "node " << v;
        EXPECT_EQ(tree[0], nt);
        for (int v : {1, 2, 3, 4, n, n + 1}) EXPECT_TRUE(below(tree, v, top)) << v;
        V again = start;
        reroot_dichotomize_trees(again.data(), seed, 0, 1);
        EXPECT_EQ(again, tree);
        seen.insert(tree);
    }
    EXPECT_GT(seen.size(), 5u);  // 15 resolutions exist
}

TEST(RerootDichotomize, BinaryTreeIsRerootedOnlyWhenAsked) {
    test::tree_data data(4);
    outgroup_guard og(0);
    V tree = parse_tree("((0 1) (2 3))");
    V before = tree;
    EXPECT_EQ(reroot_dichotomize_trees(tree.data(), 1, 0, 1), 0);
    EXPECT_EQ(tree, before);
    EXPECT_EQ(reroot_dichotomize_trees(tree.data(), 1, 1, 1), 1);
    EXPECT_EQ(tree[0], nt);
    EXPECT_TRUE(tree_is_valid(tree.data()));
}
