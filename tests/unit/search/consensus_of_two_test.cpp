// The strict consensus of two packed trees without group tables (the constraint the ratchet,
// drift and the combined driver impose when arena memory is short) against the group-table
// strict consensus of the same pair. Plan: random pairs of every kind (both binary, either
// with polytomies, both with polytomies, a tree with itself, a tree with a collapsed copy of
// itself), both orders, over 4, 5, 7, 12 and 31 taxa; the first tree's internal numbers
// shuffled and the entries beyond its node count holding junk, as stored trees that were
// collapsed leave them. Both results are compared after canonical renumbering.
#include "packed_tree_data.h"
#include "consensus/strict.h"
#include "consensus/consensus.h"
#include "search/schsup/search_frame.h"
#include "trees/renumber.h"
#include <gtest/gtest.h>
#include <random>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

// A tree of all ntax taxa (joins of two subtrees, or of three with polytomy_percent chance,
// internal numbers shuffled) whose entries from the node count up to 2*ntax-1 hold junk:
// numbers in range, far out of range and negative.
V random_tree(test::tree_maker& maker, int polytomy_percent) {
    V tree = maker.make(0, polytomy_percent);
    tree.resize(static_cast<size_t>(2 * ntax - 1) + 1);
    for (size_t v = static_cast<size_t>(tree[ntax]); v < tree.size(); ++v) {
        const int kind = maker.below(3);
        tree[v] = kind == 0   ? ntax + maker.below(ntax)
                  : kind == 1 ? 100000 + maker.below(1000)
                              : -1 - maker.below(1000);
    }
    return tree;
}

// The tree with about a third of its internal nodes (not the root) collapsed, renumbered.
V collapsed_copy(std::mt19937& rng, const V& tree) {
    V out(tree.size(), 0);
    std::copy(tree.begin(), tree.begin() + tree[ntax], out.begin());
    std::vector<int32_t> removed(out.size(), 0);
    for (int v = ntax + 1; v < tree[ntax]; ++v) removed[v] = rng() % 3 == 0;
    renumber_tree(out.data(), removed.data());
    return out;
}

V canonical(V tree) {
    canonical_renumber(tree.data());
    tree.resize(static_cast<size_t>(tree[ntax]));
    return tree;
}

V by_group_table(const V& a, const V& b) {
    V out(a.size() + 1, 0);
    V x = a, y = b;
    int32_t* both[2] = {x.data(), y.data()};
    // As the search imposes it: the groups of the trees as they stand, quietly.
    const int keep_collapse = collapse_consensuses;
    const unsigned char keep_report = report_status;
    collapse_consensuses = 0;
    report_status = 0;
    strict_consensus_standard(both, out.data(), 2, nullptr, nullptr, 0);
    collapse_consensuses = keep_collapse;
    report_status = keep_report;
    return canonical(out);
}

V without_tables(const V& a, const V& b) {
    V out(a.size() + 1, 0);
    const int32_t* pair[2] = {a.data(), b.data()};
    consensus_of_two_lowmem(pair, out.data());
    return canonical(out);
}

TEST(ConsensusOfTwo, WithoutTablesEqualsTheGroupTableConsensusForBinaryTreesAndPolytomies) {
    std::mt19937 rng(59);
    test::tree_maker maker(59);
    for (int taxa : {4, 5, 7, 12, 31}) {
        test::packed_tree_data data(taxa);
        for (int round = 0; round < 40; ++round) {
            const int kind = round % 5;
            // Kinds: both binary; first with polytomies; second with polytomies; both; a tree
            // and a collapsed copy of it.
            V a = random_tree(maker, kind == 1 || kind >= 3 ? 40 : 0);
            V b = kind == 4 ? collapsed_copy(rng, a) : random_tree(maker, kind >= 2 ? 40 : 0);
            if (kind == 4 && round % 2) std::swap(a, b);
            for (int order = 0; order < 2; ++order) {
                SCOPED_TRACE(testing::Message() << taxa << " taxa, round " << round
                                                << ", order " << order);
                const V& first = order ? b : a;
                const V& second = order ? a : b;
                EXPECT_EQ(without_tables(first, second), by_group_table(first, second));
            }
            // A tree with itself keeps all its groups.
            EXPECT_EQ(without_tables(a, a), canonical(a));
        }
    }
}

}  // namespace
