// Conflicts between stored groups. Plan: the conflict pass on a small table (a group seen twice
// against a contradicting one seen once: 2 - 1 and 1 - 2; identical trees: nothing changes);
// the frequency-difference driver without a reference (cut 0: kept only when ahead by one)
// and with one (taking part or not); the "prupdn" score restoring the settings it borrows;
// the refusals; and the combinable groups of two trees, against brute-force clusters on
// random pairs as well.
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus_trees.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;

namespace {

// Runs the conflict counting on small hand-written trees whose differences can be worked out on
// paper, and the two-tree combinable routine also on random pairs. The routines read their
// settings from globals, so a scope object sets a known state (no collapsing, no reference tree,
// cut 0) and restores it at the end. In each test it is declared after tree_data, so it is
// destroyed first and releases the arena down to a mark taken once the data were in place. Trees
// are passed as arrays of pointers into vectors that the test owns.
struct conflict_scope {
    char* mark = ram_low_mark();
    int collapse = collapse_consensuses;
    int ref = freq_reftree;
    double cut = freq_cut;
    conflict_scope() {
        collapse_consensuses = 0;
        conflict_quiet = 1;
        freq_reftree = -1;
        freq_cut = 0;
    }
    ~conflict_scope() {
        ram_release_low(mark);
        collapse_consensuses = collapse;
        conflict_quiet = 0;
        freq_reftree = ref;
        freq_cut = cut;
    }
};

// The pointers hold only while the vectors keep their storage, so a test that turns to another set
// of trees has to build the array again.
std::vector<int32_t*> pointers(std::vector<V>& trees) {
    std::vector<int32_t*> p;
    for (auto& t : trees) p.push_back(t.data());
    return p;
}

// Takes the tree by value, so the caller's copy keeps its numbering.
V canonical(V tree) {
    canonical_renumber(tree.data());
    return tree;
}

TEST(Conflicts, PassLowersCountsByLargestContradiction) {
    test::tree_data data(5);
    conflict_scope scope;
    gs_alltaxa = nt;
    excluding_taxa = 0;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)"),
                            test::parse_tree("((1 2) 0 (3 4))")};
    setup_group_table(nullptr, nodz, 0);
    std::vector<int32_t> ends(4, 0);
    // The table keeps, for each tree, the number of distinct groups stored once that tree was
    // counted. The second tree adds nothing and the third adds two, so the ends are 1, 1 and 3.
    tree_group_ends = ends.data();
    for (int i = 0; i < 3; ++i) {
        // The tree to count is handed over through the global cur_tree.
        cur_tree = trees[i].data();
        count_tree_groups(nullptr);
        ends[i] = gs_count;
    }
    ASSERT_EQ(gs_count, 3);  // (0 1), (1 2), (3 4)
    std::vector<int32_t> conflicts(3);
    max_conflict = conflicts.data();
    subtract_conflicting_counts(3);
    EXPECT_EQ(gsstored[0].count, 1);   // 2 - 1
    EXPECT_EQ(gsstored[1].count, -1);  // 1 - 2
    EXPECT_EQ(gsstored[2].count, 1);   // contradicted by nothing
    // The largest count that contradicts each group: (0 1) and (1 2) share only taxon 1 and so
    // contradict each other, while (3 4) is disjoint from both.
    EXPECT_EQ(conflicts, (std::vector<int32_t>{1, 2, 0}));
    // Both globals point into vectors local to this test and would dangle after it.
    tree_group_ends = max_conflict = nullptr;
}

TEST(Conflicts, FrequencyDifferencesWithoutReference) {
    test::tree_data data(6);
    conflict_scope scope;
    std::vector<V> trees = {
        test::parse_tree("((0 1) 2 (3 4) 5)"), test::parse_tree("((0 1) 2 (3 4) 5)"),
        test::parse_tree("((1 2) 0 (3 4) 5)"), test::parse_tree("((0 1) 2 3 (4 5))")};
    auto p = pointers(trees);
    std::vector<int8_t> taxa(6, 0);
    V out(static_cast<size_t>(nodz)), counts(out);
    // Here (1 2) comes to 1 - 3 = -2 against (0 1), and (4 5) to 1 - 3 = -2 against (3 4).
    freqdif_array_core(p.data(), out.data(), 4, taxa.data(), counts.data());
    // (0 1): 3 - 1; (3 4): 3 - 1; (1 2) and (4 5) fall below
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) 2 (3 4) 5)")));
    // With 6 taxa the root is node 6, so the two kept groups are nodes 7 and 8.
    EXPECT_EQ(counts[7], 2);
    EXPECT_EQ(counts[8], 2);
    // Two trees that share nothing cancel out: the bush.
    std::vector<int8_t> flags = {-1, 0, 1, 1};
    // Only the positive flags count, which leaves the last two trees. Their groups contradict each
    // other in pairs, and each comes to 1 - 1 = 0, short of the lead of one that is needed.
    freqdif_list_core(p.data(), out.data(), 4, flags.data(), taxa.data(), nullptr);
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("(0 1 2 3 4 5)")));
}

TEST(Conflicts, FrequencyDifferencesAgainstReference) {
    test::tree_data data(5);
    conflict_scope scope;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)"),
                            test::parse_tree("((1 2) 0 3 4)"), test::parse_tree("((0 1) 2 (3 4))")};
    auto p = pointers(trees);
    std::vector<int8_t> taxa(5, 0);
    V out(static_cast<size_t>(nodz)), counts(out);
    freq_reftree = 0;
    // The reference left out of the list: its own occurrence does not count.
    std::vector<int8_t> flags = {0, 1, 1, 1};
    freqdif_list_core(p.data(), out.data(), 4, flags.data(), taxa.data(), counts.data());
    // The group (3 4) of the last tree does not appear: the result holds groups of the reference
    // only.
    EXPECT_EQ(test::used(out), test::used(trees[0]));
    // Trees 1 and 3 hold (0 1) and tree 2 holds (1 2). Node 6 is the first one below the root,
    // which is node 5.
    EXPECT_EQ(counts[6], 1);  // 2 - 1
    flags = {1, 1, 1, 1};
    freqdif_list_core(p.data(), out.data(), 4, flags.data(), taxa.data(), counts.data());
    EXPECT_EQ(counts[6], 2);  // 3 - 1
    // The array form always removes the reference's own occurrence.
    freqdif_array_core(p.data(), out.data(), 4, taxa.data(), counts.data());
    EXPECT_EQ(counts[6], 1);
}

TEST(Conflicts, PrupdnScoreRestoresSettings) {
    test::tree_data data(5);
    conflict_scope scope;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)")};
    auto p = pointers(trees);
    V out(static_cast<size_t>(nodz)), counts(out);
    // Set to 1, unlike the scope's 0, so that the check after the call can tell a restored setting
    // from one left at zero.
    collapse_consensuses = 1;
    int keep_trees = trees_in_mem;
    orig_numtaxa = cur_numtaxa = 5;
    taxremwt = 0;
    double score = freqdif_array(counts.data(), 0, p.data(), 2, out.data(), nullptr);
    // The score is 100 / (5 - 2), about 33.3: the second tree holds the reference's only group,
    // and nothing contradicts it.
    EXPECT_DOUBLE_EQ(score, 100.0 / 3);  // the one group at 100 percent, over 5 - 2 taxa
    EXPECT_EQ(counts[6], 100);
    EXPECT_EQ(collapse_consensuses, 1);
    EXPECT_EQ(trees_in_mem, keep_trees);
    // One tree compared with nothing: divided by one, not by zero.
    score = freqdif_array(counts.data(), 0, p.data(), 1, out.data(), nullptr);
    EXPECT_DOUBLE_EQ(score, 0.0);
    // The score is zero, yet the output still has the reference's group.
    EXPECT_EQ(test::used(out), test::used(trees[0]));
    orig_numtaxa = cur_numtaxa = 0;
}

TEST(Conflicts, Refusals) {
    test::tree_data data(5);
    conflict_scope scope;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)")};
    auto p = pointers(trees);
    V out(static_cast<size_t>(nodz));
    // Neither 0 nor -1 selects a tree, so the list is empty.
    std::vector<int8_t> none = {0, -1};
    EXPECT_NE(test::error_of([&] {
                  freqdif_list_core(p.data(), out.data(), 2, none.data(), nullptr, nullptr);
              }).find("No trees specified"),
              std::string::npos);
    freq_reftree = 1;
    // The only selected tree is the reference itself, which leaves nothing to compare it with.
    std::vector<int8_t> only_ref = {0, 1};
    EXPECT_NE(test::error_of([&] {
                  freqdif_list_core(p.data(), out.data(), 2, only_ref.data(), nullptr, nullptr);
              }).find("Can't compare tree with itself"),
              std::string::npos);
}

TEST(Conflicts, CombinableOfTwoTrees) {
    test::tree_data data(6);
    conflict_scope scope;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 (3 4) 5)"),
                            test::parse_tree("((0 2) 1 ((3 4) 5))")};
    auto p = pointers(trees);
    V out(static_cast<size_t>(nodz));
    combinable_of_two_trees(p.data(), out.data());
    // (0 1) and (0 2) share only taxon 0, so both go. (3 4) lies inside (3 4 5), and neither
    // overlaps (0 1), so both stay.
    EXPECT_EQ(test::used(out), test::used(canonical(test::parse_tree("(0 1 2 ((3 4) 5))"))));
    std::vector<V> same = {trees[1], trees[1]};
    p = pointers(same);
    combinable_of_two_trees(p.data(), out.data());
    // Identical trees contradict nothing, so all their groups come back.
    EXPECT_EQ(test::used(out), test::used(canonical(trees[1])));

    // Random pairs: the groups of either tree compatible with every group of the other.
    test::tree_maker maker(4242);
    for (int round = 0; round < 100; ++round) {
        data.resize(4 + maker.below(60));
        uint64_t all = nt == 64 ? ~uint64_t{0} : bit(nt) - 1;
        test::clusters_t base = test::random_clusters(maker, all);
        test::clusters_t a = test::perturb(base, maker, all, maker.below(4));
        test::clusters_t b = test::perturb(base, maker, all, maker.below(4));
        // A conflict needs all three parts to be non-empty: shared taxa, taxa only in g and taxa
        // only in h. Disjoint, nested and equal groups each lack at least one of them.
        auto compatible = [](uint64_t g, const test::clusters_t& other) {
            for (uint64_t h : other)
                if ((g & h) && (g & ~h) && (h & ~g)) return false;
            return true;
        };
        test::clusters_t keep;
        for (uint64_t g : a)
            if (compatible(g, b)) keep.insert(g);
        // Both directions are needed, as a group may occur in one tree only; the set absorbs those
        // found in both. Kept groups never conflict with one another, so tree_of can build the
        // expected tree.
        for (uint64_t g : b)
            if (compatible(g, a)) keep.insert(g);
        std::vector<V> pair = {test::tree_of(a, all), test::tree_of(b, all)};
        p = pointers(pair);
        V got(static_cast<size_t>(nodz));
        combinable_of_two_trees(p.data(), got.data());
        ASSERT_EQ(test::used(got), test::used(test::tree_of(keep, all))) << "round " << round;
    }
}

}  // namespace
