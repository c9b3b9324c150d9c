// The working form of packed trees (anc_to_lrs, make_nodlist) on binary trees with shuffled
// internal numbers, with an absent taxon and with a polytomy; and end_search, which must put
// back the numbering, counts and locks a search changed, and do nothing else without one.
#include "packed_tree_data.h"
#include "engine/collapse.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <set>

using namespace zem;
using test::packed_tree_data;
using test::parse_tree;
using V = std::vector<int32_t>;

namespace {

std::multiset<int> children_of(const V& tree, int v) {
    std::multiset<int> c;
    for (int i = 0; i < tree[ntax]; ++i)
        if (i != ntax && tree[i] == v) c.insert(i);
    return c;
}

int terminals_under(const V& tree, int v) {
    int n = 0;
    for (int t = 0; t < ntax; ++t)
        for (int a = t; tree[t] != 0; a = tree[a]) {
            if (a == v) {
                ++n;
                break;
            }
            if (a == ntax) break;
        }
    return n;
}

}  // namespace

TEST(SearchFrame, WorkingFormOfRandomBinaryTrees) {
    packed_tree_data d(15);
    test::tree_maker maker(77);
    for (int rep = 0; rep < 40; ++rep) {
        V tree = maker.make(0, 0);
        d.load(tree);
        std::vector<int> depth(static_cast<size_t>(hinod), -1);
        int n = make_nodlist(nodlist);
        ASSERT_EQ(n, ntax - 1);
        EXPECT_EQ(nodlist[0], ntax);
        std::set<int> listed;
        for (int i = 0; i < n; ++i) {
            int v = nodlist[i];
            listed.insert(v);
            EXPECT_EQ(nodfork[v], 2);
            EXPECT_EQ(children_of(tree, v), (std::multiset<int>{lef[v], rig[v]})) << v;
            EXPECT_EQ(sis[lef[v]], rig[v]);
            EXPECT_EQ(sis[rig[v]], lef[v]);
            EXPECT_EQ(tnodsize[v], terminals_under(tree, v)) << v;
            depth[v] = v == ntax ? 0 : depth[tree[v]] + 1;
            ASSERT_GE(depth[v], 1 * (v != ntax)) << "parent listed after child";
            if (i) EXPECT_GE(depth[v], depth[nodlist[i - 1]]) << "not in level order";
        }
        EXPECT_EQ(static_cast<int>(listed.size()), n);
        // Level order takes the first child before the second.
        for (int i = 0; i < n; ++i) {
            int v = nodlist[i];
            if (lef[v] >= ntax && rig[v] >= ntax) {
                auto at = [&](int u) { return std::find(nodlist, nodlist + n, u) - nodlist; };
                EXPECT_LT(at(lef[v]), at(rig[v]));
            }
        }
    }
}

// An absent taxon (ancestor 0) is no child of anything; a polytomy is counted in nodfork.
TEST(SearchFrame, AbsentTaxonAndPolytomy) {
    packed_tree_data d(6);
    V tree = parse_tree("(0 ((1 2)(4 5)))");  // taxon 3 absent
    for (int i = 0; i < nodz; ++i) nodfork[i] = 7;
    d.load(tree);
    for (int v = ntax; v < tree[ntax]; ++v) {
        EXPECT_NE(lef[v], 3);
        EXPECT_NE(rig[v], 3);
    }
    EXPECT_EQ(make_nodlist(nodlist), 4);
    EXPECT_EQ(tnodsize[ntax], 5);
    V poly = parse_tree("(0 (1 2 3)(4 5))");
    anc_to_lrs(poly.data());
    EXPECT_EQ(nodfork[poly[1]], 3);
    EXPECT_EQ(nodfork[poly[4]], 2);
    EXPECT_EQ(nodfork[ntax], 3);
}

TEST(SearchFrame, EndSearchWithoutPackingOnlyClearsTheFlag) {
    test::init();
    ASSERT_EQ(schtag, 0);
    int keep_max = maxtrees;
    doing_a_search = 1;
    swapcollapse = 1;
    end_search();
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(swapcollapse, 1);
    EXPECT_EQ(maxtrees, keep_max);
    swapcollapse = 0;
}
