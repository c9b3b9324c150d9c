// The combinable component consensus and the insertion of one tree's groups onto another.
// Plan: both against brute-force clusters on random sets of related trees (groups of some
// tree that no group of any tree contradicts, with the number of trees holding each; the
// groups of X with those of Y that contradict none of them), with taxa left out, a
// selection, and an empty selection; taxa absent from both trees stay absent.
#include "consensus/combinable.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus_trees.h"
#include "interp/arena.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <map>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;
using test::clusters_t;

namespace {

// Draws related random trees as sets of 64-bit taxon masks, derives the expected groups by
// comparing masks pairwise, and holds the library's trees against them. The masks go through
// tree_of to become parent arrays for the call, and come back as masks or as a rebuilt tree for
// the comparison. A scope object opens both tests: its members initialise in declaration order, so
// test::init() runs before collapse_consensuses is saved, set to zero and later restored. The
// vectors sized by nt and nodz are made after data.resize, since the taxon count changes from
// round to round.
struct combinable_scope {
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses;
    combinable_scope() { collapse_consensuses = 0; }
    ~combinable_scope() { collapse_consensuses = collapse; }
};

// Two groups fit on one tree when they are disjoint or one holds the other. For example 0011 and
// 0110 share 0010, which is neither of them, so they conflict; 0011 and 0111 share 0011, so they
// nest.
bool compatible(uint64_t a, uint64_t b) {
    uint64_t both = a & b;
    return both == 0 || both == a || both == b;
}

// Cutting to keep can make two groups equal, and the set then merges them. Groups left with fewer
// than two taxa, or with the whole of keep, say nothing about the tree and are dropped.
clusters_t restricted(const clusters_t& s, uint64_t keep) {
    clusters_t out;
    for (uint64_t g : s) {
        uint64_t h = g & keep;
        if (__builtin_popcountll(h) >= 2 && h != keep) out.insert(h);
    }
    return out;
}

TEST(CombinableConsensus, RandomSetsMatchBruteForce) {
    combinable_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(909);
    for (int round = 0; round < 150; ++round) {
        int taxa = 4 + maker.below(61);
        data.resize(taxa);
        // Shifting a 64-bit value by 64 is undefined, so 64 taxa get their own case. With 5 taxa
        // the mask is 32 - 1 = 31.
        uint64_t all = taxa == 64 ? ~uint64_t{0} : bit(taxa) - 1;
        clusters_t base = test::random_clusters(maker, all);
        int n = 1 + maker.below(12);
        std::vector<clusters_t> sets;
        std::vector<V> trees;
        for (int i = 0; i < n; ++i) {
            clusters_t s = test::perturb(base, maker, all, maker.below(4));
            // Collapse some groups, so that trees differ in resolution.
            clusters_t fewer;
            // Dropping groups from a compatible set leaves it compatible, so tree_of can still
            // build the tree.
            for (uint64_t g : s)
                if (maker.below(3)) fewer.insert(g);
            sets.push_back(fewer);
            trees.push_back(test::tree_of(fewer, all));
        }
        std::vector<int8_t> sel(static_cast<size_t>(n), 1);
        // In some rounds the flags vary over -1, 0 and 1. Only positive flags select a tree, so a
        // round may select none.
        if (maker.below(2))
            for (auto& f : sel) f = static_cast<int8_t>(maker.below(3) - 1);
        std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
        uint64_t keep = all;
        // One to three draws, possibly of the same taxon, from at least seven taxa leave four or
        // more.
        if (taxa > 6 && maker.below(2))
            for (int k = maker.below(3); k >= 0; --k) {
                int t = maker.below(taxa);
                excl[t] = 1;
                keep &= ~bit(t);
            }
        std::vector<clusters_t> used;
        for (int i = 0; i < n; ++i)
            if (sel[i] > 0) used.push_back(restricted(sets[i], keep));
        std::map<uint64_t, int> expect;
        for (auto& s : used)
            for (uint64_t g : s) {
                // The group is also compared with its own tree, which is harmless because groups
                // of one tree never conflict. A set holds a group once, so expect[g] grows by one
                // for each selected tree with that group.
                bool ok = true;
                for (auto& other : used)
                    for (uint64_t h : other) ok = ok && compatible(g, h);
                if (ok) ++expect[g];
            }
        std::vector<int32_t*> p;
        for (auto& t : trees) p.push_back(t.data());
        V out(static_cast<size_t>(nodz), -7), counts(static_cast<size_t>(nodz), 0);
        char* mark = ram_low_mark();
        combinable_consensus_core(p.data(), out.data(), n, sel.data(), excl.data(), counts.data());
        // The call must give back whatever arena memory it took.
        ASSERT_EQ(ram_low_mark(), mark);
        ASSERT_TRUE(tree_is_valid(out.data()));
        std::vector<uint64_t> c = test::clusters_by_node(out);
        std::map<uint64_t, int> got;
        // Node nt is the root and out[nt] is one past the last node in use, so the loop visits
        // just the inner nodes below the root.
        for (int v = nt + 1; v < out[nt]; ++v) got[c[v]] = counts[v];
        ASSERT_EQ(got, expect) << "round " << round << " trees " << n;
        // A parent of 0 marks a taxon that is not in the tree. Exactly the excluded taxa must have
        // it.
        for (int t = 0; t < taxa; ++t) ASSERT_EQ(out[t] == 0, excl[t] != 0) << "taxon " << t;
        if (used.empty()) {
            // With no tree selected the root is the only inner node, which makes a bush of the
            // remaining taxa.
            ASSERT_EQ(out[nt], nt + 1);
        }
    }
}

TEST(InsertTreeGroups, RandomPairsMatchBruteForce) {
    combinable_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(3412);
    for (int round = 0; round < 200; ++round) {
        int taxa = 4 + maker.below(61);
        data.resize(taxa);
        uint64_t all = taxa == 64 ? ~uint64_t{0} : bit(taxa) - 1;
        clusters_t base = test::random_clusters(maker, all);
        // Now and then some taxa are absent from both trees: they stay absent.
        uint64_t present = all;
        if (taxa > 5 && maker.below(3) == 0)
            for (int k = maker.below(3); k >= 0; --k) present &= ~bit(maker.below(taxa));
        clusters_t x = restricted(test::perturb(base, maker, all, maker.below(5)), present);
        // About one time in four Y is unrelated to X, which brings in many more conflicts than a
        // few moves do.
        clusters_t y = restricted(maker.below(4) ? test::perturb(base, maker, all, maker.below(5))
                                                 : test::random_clusters(maker, all),
                                  present);
        // X keeps all its groups, and those of Y are tested against X alone. They cannot conflict
        // with one another, as they come from one tree, so the result still fits on a tree.
        clusters_t expect = x;
        for (uint64_t g : y) {
            bool ok = true;
            for (uint64_t h : x) ok = ok && compatible(g, h);
            if (ok) expect.insert(g);
        }
        V tx = test::tree_of(x, present), ty = test::tree_of(y, present);
        V out(static_cast<size_t>(nodz), -7);
        insert_tree_groups(tx.data(), ty.data(), out.data());
        ASSERT_EQ(test::used(out), test::used(test::tree_of(expect, present))) << "round " << round;
    }
}

}  // namespace
