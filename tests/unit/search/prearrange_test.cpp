// The pre-arranged clipping order of the TBR swaps. Plan: on Wagner trees of a random matrix of
// fourteen taxa the order holds every node but 0 exactly once, the root and its children among
// the last; a tree where no move can gain has every node at the back in decreasing order; under
// a tree constraint, the order of a tree does not depend on the fixed marks that
// another tree (swapped before it) left, and the nodes left out (positions holding 0) are the
// ones that cannot move under the tree's own marks.
#include "mult_support.h"
#include "search/constraint_state.h"
#include "search/swappers.h"
#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zem;
using test::tree_vec;

namespace {

class Prearrange : public test::MultBase {
protected:
    // Fourteen taxa, 40 characters of two or three states drawn with seed 7.
    static std::string random_matrix() {
        std::mt19937 rng(7);
        std::string text = "xread\n40 14\n";
        for (int t = 0; t < 14; ++t) {
            text += "t" + std::to_string(t) + " ";
            for (int c = 0; c < 40; ++c) text += static_cast<char>('0' + rng() % (c % 3 ? 2 : 3));
            text += "\n";
        }
        return text + ";";
    }
    // Wagner trees of the constraint in force (none: no constraint), packed for a search.
    static std::vector<tree_vec> packed_wagner_trees(const std::string& constraint) {
        test::run_searches(random_matrix() + " hold 100; collapse none; " + constraint +
                           " rseed 5; mult = rep 8 hold 8 wagner keepall;");
        std::vector<tree_vec> trees = test::kept_trees();
        EXPECT_EQ(pack_for_search(), "");
        for (tree_vec& t : trees) t = packed(t);
        return trees;
    }
    // The clipping order of a tree: positions 1 to hinod - 1.
    static std::vector<int32_t> order_of(tree_vec& t) {
        set_current_tree(t.data());
        std::vector<int32_t> order(static_cast<size_t>(hinod) + 1, 0);
        prearranglist = order.data();
        prearrange_clips();
        prearranglist = nullptr;
        return std::vector<int32_t>(order.begin() + 1, order.begin() + hinod);
    }
};

TEST_F(Prearrange, EveryNodeButTerminalZeroOnceWithTheRootAndItsChildrenLast) {
    for (tree_vec& t : packed_wagner_trees("")) {
        const std::vector<int32_t> order = order_of(t);
        std::vector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i + 1 < hinod; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i + 1);
        // The back part is filled from the end in increasing node order, and the root and its
        // children are sent there: they stand after every ranked node.
        const int root = ntax;
        std::vector<int> last;
        for (int v = 1; v < hinod; ++v)
            if (v == root || t[static_cast<size_t>(v)] == root) last.push_back(v);
        for (int v : last) {
            const auto at = std::find(order.begin(), order.end(), v) - order.begin();
            for (auto later = at + 1; later < static_cast<long>(order.size()); ++later)
                EXPECT_LT(order[static_cast<size_t>(later)], v) << "after " << v;
        }
    }
}

// Where no branch has a change that a nearby part of the tree shares (one taxon differs from
// the others, in two characters) no node is ranked: every node goes to the back part, which is
// filled from the end, so the order is the nodes in decreasing number.
TEST_F(Prearrange, WithNothingToGainEveryNodeIsAtTheBackInDecreasingOrder) {
    test::run_searches("xread\n6 8\na 000000\nb 000000\nc 011000\nd 000000\n"
                       "e 000000\nf 000000\ng 000000\nh 000000\n; hold 10; collapse none;"
                       " rseed 1; mult = rep 1 hold 1 wagner;");
    std::vector<tree_vec> trees = test::kept_trees();
    ASSERT_FALSE(trees.empty());
    ASSERT_EQ(pack_for_search(), "");
    tree_vec t = packed(trees[0]);
    const std::vector<int32_t> order = order_of(t);
    for (int i = 0; i + 1 < hinod; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], hinod - 1 - i);
}

// The fixed marks of the tree swapped last must not decide the order of the next one: the
// order comes from the tree's own constraint states.
TEST_F(Prearrange, UnderATreeConstraintTheOrderIsTheTreesOwn) {
    std::vector<tree_vec> trees =
        packed_wagner_trees("force = (0 1 2 (3 4 5 6) (7 (8 9) 10 11 12 13)); constrain =;");
    ASSERT_GE(trees.size(), 4u);
    ASSERT_TRUE(use_treeconstraints && nodeisfix);
    use_prearrangs = 2;
    for (tree_vec& b : trees) {
        // B's order with B's own marks.
        set_current_tree(b.data());
        tree_score(b.data(), 2);
        constraint_tree_states(b.data());
        const std::vector<int32_t> own = order_of(b);
        const std::vector<int32_t> fixed(nodeisfix, nodeisfix + hinod);
        // Every node that can move is listed once; the others leave a 0.
        for (int v = 1; v < hinod; ++v) {
            const bool listed = std::count(own.begin(), own.end(), v) == 1;
            if (v == ntax) {  // the root's entry holds the node count, not a parent
                EXPECT_TRUE(listed);
                continue;
            }
            const int p = b[static_cast<size_t>(v)];
            const int s = sis[v];
            const bool sister_still = s < ntax || fixed[static_cast<size_t>(s)];
            const bool stuck = p != ntax && fixed[static_cast<size_t>(p)] && sister_still &&
                               (v < ntax || (fixed[static_cast<size_t>(lef[v])] &&
                                             fixed[static_cast<size_t>(rig[v])]));
            EXPECT_EQ(listed, !stuck) << "node " << v;
        }
        // The same after the marks were set for every other tree.
        for (tree_vec& a : trees) {
            if (&a == &b) continue;
            set_current_tree(a.data());
            tree_score(a.data(), 2);
            constraint_tree_states(a.data());
            EXPECT_EQ(order_of(b), own);
        }
    }
    use_prearrangs = 0;
}

}  // namespace
