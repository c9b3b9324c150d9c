// Majority-rule counting. Plan: both algorithms (and the array form) on random sets of related
// trees against brute-force cluster counts, over cuts from 50 to 100, with tree selections and
// with reference trees listed or not; the thresholds at the edges (nine and ten trees, cut
// 100); the choice between the algorithms with its warnings, refusals and note; the refusals
// of a cut below 50 and of an empty list; and the combiner of recorded groups (one tree only,
// nothing qualifying, and many records inserted past the switch of insertion methods).
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/majority.h"
#include "consensus/strict.h"
#include "consensus_trees.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;
using test::clusters_t;
using counted_t = std::map<uint64_t, int>;

namespace {

// Saves a set of global settings and puts them back when the test ends, also when a failed ASSERT
// returns early. The copies are default member initialisers, so they are taken before the
// constructor body writes the test settings. The globals mark_supported, gs_alltaxa and
// gs_threshold are not among them.
struct majority_scope {
    // Members are initialised in declaration order, so standing first makes test::init() run
    // before the globals below are read.
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses, low = use_low_budget_only, note = alt_note_shown;
    int ref = freq_reftree;
    double cut = freq_cut;
    unsigned char warn = warning;
    majority_scope() {
        collapse_consensuses = 0;
        warning = 0;
        freq_reftree = -1;
        freq_cut = 50;
    }
    ~majority_scope() {
        collapse_consensuses = collapse;
        use_low_budget_only = low;
        alt_note_shown = note;
        freq_reftree = ref;
        freq_cut = cut;
        warning = warn;
    }
};

// The pointers go straight into the storage of the inner vectors. They hold while those vectors
// are neither resized nor destroyed, and a tree added to the list later needs a new call.
std::vector<int32_t*> pointers(std::vector<V>& trees) {
    std::vector<int32_t*> p;
    for (auto& t : trees) p.push_back(t.data());
    return p;
}

// The groups of a result tree with the count written at each node.
counted_t counted_groups(const V& out, const V& counts) {
    std::vector<uint64_t> c = test::clusters_by_node(out);
    counted_t m;
    // The entry out[nt] is one past the last node in use. Starting at nt + 1 skips the root, so
    // the group of all taxa never appears in the map.
    for (int v = nt + 1; v < out[nt]; ++v) m[c[v]] = counts[v];
    return m;
}

// Brute force: how many of the chosen trees hold each cluster.
counted_t cluster_counts(const std::vector<clusters_t>& sets, const std::vector<int>& chosen) {
    // A cluster found in no chosen tree gets no entry rather than a zero, which is why the
    // reference test looks groups up with count() first.
    counted_t m;
    for (int i : chosen)
        for (uint64_t g : sets[i]) ++m[g];
    return m;
}

// The threshold is inclusive, so callers pass the smallest count that is strictly above the cut.
counted_t at_least(const counted_t& counts, int threshold) {
    counted_t m;
    for (auto [g, k] : counts)
        if (k >= threshold) m[g] = k;
    return m;
}

enum class algo { standard, lowmem, whole_array };

// One run of the chosen algorithm; the result tree and its per-node counts.
std::pair<V, V> run(algo a, std::vector<V>& trees, const std::vector<int8_t>* sel) {
    // Runs one algorithm on the trees and checks what must hold whatever the input. The array form
    // takes no selection, so sel is ignored there and callers pass null with it.
    std::vector<int32_t*> p = pointers(trees);
    int n = static_cast<int>(trees.size());
    // The value -7 is no valid ancestor, so an entry the algorithm forgets to write cannot pass
    // for a result. The counts start at zero.
    V out(static_cast<size_t>(nodz), -7), counts(static_cast<size_t>(nodz), 0);
    std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
    // The low end of the arena is marked here and compared after the call, so an algorithm that
    // keeps any of its low working memory fails the test.
    char* mark = ram_low_mark();
    switch (a) {
    case algo::standard:
        use_low_budget_only = 0;
        majority_consensus(p.data(), out.data(), n, sel ? sel->data() : nullptr, excl.data(),
                           counts.data());
        break;
    case algo::lowmem:
        // The choice between the algorithms is made inside majority_consensus from this global, so
        // it is set afresh for each run. A null exclusion array goes with it because the
        // low-memory algorithm does not take taxa out.
        use_low_budget_only = 1;
        majority_consensus(p.data(), out.data(), n, sel ? sel->data() : nullptr, nullptr,
                           counts.data());
        break;
    case algo::whole_array:
        use_low_budget_only = 1;
        majority_consensus_all(p.data(), out.data(), n, nullptr, counts.data());
        break;
    }
    EXPECT_EQ(ram_low_mark(), mark);
    EXPECT_TRUE(tree_is_valid(out.data()));
    return {out, counts};
}

// Random sets of related trees (all taxa present) and their clusters.
struct tree_set {
    std::vector<clusters_t> sets;
    std::vector<V> trees;
    uint64_t all;
    // The data are resized first, because the trees are built for the current number of taxa. Tree
    // i and cluster set i describe the same tree, which lets the brute-force counts stand beside
    // the results.
    tree_set(test::tree_data& data, test::tree_maker& maker, int taxa, int n) {
        data.resize(taxa);
        // Shifting a 64-bit value by 64 is undefined in C++, so the full mask for 64 taxa is
        // written out. For 5 taxa the other branch gives 32 - 1 = 31, five bits set.
        all = taxa == 64 ? ~uint64_t{0} : bit(taxa) - 1;
        clusters_t base = test::random_clusters(maker, all);
        int moves = 1 + maker.below(4);
        for (int i = 0; i < n; ++i) {
            // The trees all come from one base, with an amount of change from 0 to moves. They
            // therefore share many clusters, and some pass the threshold; unrelated random trees
            // would mostly give bushes.
            sets.push_back(test::perturb(base, maker, all, maker.below(moves + 1)));
            trees.push_back(test::tree_of(sets.back(), all));
        }
    }
};

// Compares the group counts of the algorithms with a direct count over the cluster sets, for 4 to
// 64 taxa and 1 to 30 trees.
TEST(MajorityConsensus, RandomSetsMatchClusterCounts) {
    majority_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(3401);
    const int cuts[] = {50, 51, 60, 66, 67, 75, 90, 100};
    for (int round = 0; round < 150; ++round) {
        tree_set s(data, maker, 4 + maker.below(61), 1 + maker.below(30));
        int n = static_cast<int>(s.trees.size());
        freq_cut = cuts[maker.below(8)];
        // Every tree, or a random selection (flags 1, -1 and 0).
        std::vector<int8_t> sel(static_cast<size_t>(n), 1);
        bool selecting = maker.below(2) == 1;
        std::vector<int> chosen;
        for (int i = 0; i < n; ++i) {
            // The draw gives -1, 0 or 1, and a tree takes part from 1 upwards. The negative flags
            // check that selection is not a mere test for nonzero.
            if (selecting) sel[i] = static_cast<int8_t>(maker.below(3) - 1);
            if (sel[i] >= 1) chosen.push_back(i);
        }
        // An empty selection is refused with an error, so the first tree is put in when the draw
        // chose none.
        if (chosen.empty()) {
            sel[0] = 1;
            chosen.push_back(0);
        }
        int N = static_cast<int>(chosen.size());
        // A group needs strictly more than the cut. With 3 trees, a cut of 66 gives floor(1.98) +
        // 1 = 2, while 67 gives floor(2.01) + 1 = 3. A cut of 100 gives N + 1, which no group can
        // reach.
        int threshold = static_cast<int>(std::floor(freq_cut * N / 100.0)) + 1;
        counted_t expect = at_least(cluster_counts(s.sets, chosen), threshold);
        for (algo a : {algo::standard, algo::lowmem}) {
            auto [out, counts] = run(a, s.trees, selecting ? &sel : nullptr);
            ASSERT_EQ(counted_groups(out, counts), expect)
                << "round " << round << " algorithm " << static_cast<int>(a) << " cut " << freq_cut
                << " trees " << N;
        }
        // The array form counts the whole list, so it matches the expected counts only when no
        // selection was drawn.
        if (!selecting) {
            auto [out, counts] = run(algo::whole_array, s.trees, nullptr);
            ASSERT_EQ(counted_groups(out, counts), expect) << "round " << round << " array form";
        }
    }
}

// Checks the tree itself rather than its groups: the ancestor entries must equal those of a tree
// built directly from the kept clusters.
TEST(MajorityConsensus, ResultTreeIsTheTreeOfTheKeptClusters) {
    majority_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(77);
    for (int round = 0; round < 60; ++round) {
        tree_set s(data, maker, 5 + maker.below(55), 2 + maker.below(20));
        int n = static_cast<int>(s.trees.size());
        std::vector<int> all_trees;
        for (int i = 0; i < n; ++i) all_trees.push_back(i);
        // Integer division gives the same threshold as a cut of 50: 7 trees need 4 and 8 trees
        // need 5. Two groups that each occur in more than half of the trees must share a tree, so
        // the kept groups fit together and tree_of can build them.
        counted_t kept = at_least(cluster_counts(s.sets, all_trees), n / 2 + 1);
        clusters_t groups;
        for (auto [g, k] : kept) groups.insert(g);
        V expect = test::tree_of(groups, s.all);
        for (algo a : {algo::standard, algo::lowmem})
            ASSERT_EQ(test::used(run(a, s.trees, nullptr).first), test::used(expect))
                << "round " << round;
    }
}

// With a reference tree the result is that tree, whatever the cut, and the counts say how often
// each of its groups occurs among the listed trees. The reference adds its own occurrence when it
// is listed.
TEST(MajorityConsensus, ReferenceTreeCountsAmongListedTrees) {
    majority_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(515);
    for (int round = 0; round < 100; ++round) {
        tree_set s(data, maker, 4 + maker.below(50), 2 + maker.below(20));
        int n = static_cast<int>(s.trees.size());
        int R = maker.below(n);
        freq_reftree = R;
        std::vector<int8_t> sel(static_cast<size_t>(n), 0);
        std::vector<int> chosen;
        for (int i = 0; i < n; ++i) {
            sel[i] = static_cast<int8_t>(maker.below(2));
            if (sel[i]) chosen.push_back(i);
        }
        // Makes sure that a tree other than the reference is listed. There are at least two trees,
        // so (R + 1) % n differs from R, and in both cases that tree was not yet chosen, so
        // nothing is counted twice.
        if (chosen.empty() || (chosen.size() == 1 && chosen[0] == R)) {
            int other = (R + 1) % n;
            sel[other] = 1;
            chosen.push_back(other);
        }
        counted_t all_counts = cluster_counts(s.sets, chosen);
        counted_t expect;
        // The result keeps all groups of the reference, so a group that no listed tree holds must
        // show up with a count of 0 and not be left out of the map.
        for (uint64_t g : s.sets[R]) expect[g] = all_counts.count(g) ? all_counts[g] : 0;
        // The result comes back in canonical numbering, so the expected tree is renumbered before
        // the comparison. It is a copy, because the original is still an input of the runs below.
        V reference = s.trees[R];
        canonical_renumber(reference.data());
        for (algo a : {algo::standard, algo::lowmem}) {
            auto [out, counts] = run(a, s.trees, &sel);
            ASSERT_EQ(test::used(out), test::used(reference)) << "round " << round;
            ASSERT_EQ(counted_groups(out, counts), expect)
                << "round " << round << " algorithm " << static_cast<int>(a) << " reference " << R
                << (sel[R] ? " listed" : " not listed");
        }
        // The array form never counts the reference's own occurrence.
        std::vector<int> others;
        for (int i = 0; i < n; ++i)
            if (i != R) others.push_back(i);
        // With five trees that all hold a group, the array form reports 4 for it, where a list
        // naming all five would report 5.
        counted_t other_counts = cluster_counts(s.sets, others);
        counted_t expect_all;
        for (uint64_t g : s.sets[R]) expect_all[g] = other_counts.count(g) ? other_counts[g] : 0;
        auto [out, counts] = run(algo::whole_array, s.trees, nullptr);
        ASSERT_EQ(counted_groups(out, counts), expect_all) << "round " << round << " array form";
    }
}

// Trees lacking some taxa: a group holding a taxon that another tree lacks never matches in
// that tree, and both algorithms give the same tree and counts, with the taxa missing from
// some tree set aside (or, without exclusion flags, kept).
TEST(MajorityConsensus, TreesLackingTaxa) {
    majority_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(808);
    for (int round = 0; round < 100; ++round) {
        data.resize(5 + maker.below(40));
        int n = 2 + maker.below(12);
        std::vector<V> trees;
        for (int i = 0; i < n; ++i) trees.push_back(maker.make(4, 20));
        freq_cut = 50 + maker.below(51);
        std::vector<int32_t*> p = pointers(trees);
        // Counts the taxa present in all the trees; a zero entry means that a tree lacks the
        // taxon.
        int shared = 0;
        for (int t = 0; t < nt; ++t) {
            bool all = true;
            for (auto& tr : trees) all = all && tr[t] != 0;
            shared += all;
        }
        // Pass 0 gives null flags and pass 1 gives real ones. The second pass runs only if two or
        // more taxa are common to all trees, since otherwise setting the others aside would leave
        // no tree to compare.
        for (int flags = 0; flags < (shared >= 2 ? 2 : 1); ++flags) {
            // Each algorithm gets its own result, counts and flags, so that the second call cannot
            // lean on what the first one wrote.
            V a(static_cast<size_t>(nodz)), b(a), ca(a), cb(a);
            std::vector<int8_t> ea(static_cast<size_t>(nt), 0), eb(ea);
            use_low_budget_only = 0;
            majority_consensus(p.data(), a.data(), n, nullptr, flags ? ea.data() : nullptr,
                               ca.data());
            use_low_budget_only = 1;
            majority_consensus(p.data(), b.data(), n, nullptr, flags ? eb.data() : nullptr,
                               cb.data());
            ASSERT_TRUE(tree_is_valid(b.data())) << "round " << round;
            ASSERT_EQ(test::used(a), test::used(b)) << "round " << round << " flags " << flags;
            ASSERT_EQ(counted_groups(a, ca), counted_groups(b, cb)) << "round " << round;
            // The flags went in as zeros, so this compares which taxa each algorithm set aside by
            // itself.
            ASSERT_EQ(ea, eb);
        }
    }
}

TEST(MajorityConsensus, ThresholdsAtTheEdges) {
    majority_scope scope;
    test::tree_data data(6);
    // The groups (0 1) and (0 2) overlap without nesting, so no tree can hold both and the two
    // numbers compete directly.
    auto set_of = [](int with, int without) {
        std::vector<V> trees;
        for (int i = 0; i < with; ++i) trees.push_back(test::parse_tree("((0 1) 2 3 4 5)"));
        for (int i = 0; i < without; ++i) trees.push_back(test::parse_tree("((0 2) 1 3 4 5)"));
        return trees;
    };
    // For ten trees, a cut of 60 gives a threshold of 6 + 1 = 7, so six trees fail. A cut of 99
    // gives floor(9.9) + 1 = 10, which ten trees just reach, and 100 gives 11.
    struct {
        int with, without, cut;
        bool kept;
    } cases[] = {
        {5, 4, 50, true},     // nine trees: threshold 5
        {4, 5, 50, false},    // (0 2) is kept instead
        {5, 5, 50, false},    // ten trees: threshold 6
        {6, 4, 50, true},     // 60 per cent
        {6, 4, 60, false},    // more than 60 per cent needed
        {10, 0, 100, false},  // nothing passes a cut of 100
        {10, 0, 99, true},
    };
    for (auto& c : cases) {
        std::vector<V> trees = set_of(c.with, c.without);
        freq_cut = c.cut;
        for (algo a : {algo::standard, algo::lowmem, algo::whole_array}) {
            auto [out, counts] = run(a, trees, nullptr);
            counted_t got = counted_groups(out, counts);
            EXPECT_EQ(got.count(bit(0) | bit(1)) == 1, c.kept)
                << c.with << " of " << c.with + c.without << " trees, cut " << c.cut
                << " algorithm " << static_cast<int>(a);
            if (c.kept) {
                EXPECT_EQ(got[bit(0) | bit(1)], c.with);
            }
            if (c.cut == 100) {
                // The next free node follows the root directly, so the root is the only internal
                // node.
                EXPECT_EQ(out[nt], nt + 1);
            }
        }
    }
}

// A collapse rule that keeps every branch.
void mark_every_node(int32_t* tree, int32_t* marks, const uint8_t*) {
    // Covers the root and all internal nodes in use. Nothing is collapsed, so the counts expected
    // below are the same as without collapsing.
    for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
}

TEST(MajorityConsensus, ChoiceOfAlgorithm) {
    majority_scope scope;
    test::tree_data data(5);
    // The pair (0 1) is in all three trees, while (3 4) and (2 3) are in one each. The threshold
    // is floor(1.5) + 1 = 2, so each successful run here must give (0 1) alone, with a count of 3.
    std::vector<V> trees = {test::parse_tree("((0 1) 2 (3 4))"), test::parse_tree("((0 1) 2 3 4)"),
                            test::parse_tree("((0 1) (2 3) 4)")};
    std::vector<int32_t*> p = pointers(trees);
    V out(static_cast<size_t>(nodz)), counts(static_cast<size_t>(nodz));
    std::vector<int8_t> excl(5, 0);
    excl[4] = 1;
    // The preferred low-memory algorithm cannot leave taxa out: a warning, and the standard
    // algorithm from then on.
    use_low_budget_only = 1;
    // Set to 1 beforehand so that the reset to 0, which comes with the switch of algorithm, can be
    // seen.
    alt_note_shown = 1;
    {
        test::capture log;
        majority_consensus(p.data(), out.data(), 3, nullptr, excl.data(), counts.data());
        EXPECT_NE(log.text().find("Low memory majority rule doesn't allow exclusion of taxa\n"
                                  "Consensus algorithm will be set to a more RAM-intensive type."),
                  std::string::npos);
    }
    EXPECT_EQ(use_low_budget_only, 0);
    EXPECT_EQ(alt_note_shown, 0);
    EXPECT_EQ(out[4], 0);  // left out
    EXPECT_EQ(counted_groups(out, counts), (counted_t{{bit(0) | bit(1), 3}}));
    {
        test::capture log;
        // Flags that exclude nothing, given while the switch made above is still in force: the
        // standard algorithm runs without a message.
        std::vector<int8_t> none(5, 0);
        majority_consensus(p.data(), out.data(), 3, nullptr, none.data(), counts.data());
        EXPECT_EQ(log.text(), "");
    }
    // Temporary collapsing with a rule in force: the same switch, and the low-memory
    // algorithm called directly refuses.
    collapse_rule_fn keep_rule = mark_supported;
    mark_supported = mark_every_node;
    collapse_consensuses = 1;
    use_low_budget_only = 1;
    {
        test::capture log;
        std::vector<int8_t> none(5, 0);
        majority_consensus(p.data(), out.data(), 3, nullptr, none.data(), counts.data());
        EXPECT_NE(log.text().find("Low memory majority rule can't be done with temporary "
                                  "collapsing\nConsensus algorithm will be set"),
                  std::string::npos);
    }
    EXPECT_EQ(use_low_budget_only, 0);
    EXPECT_EQ(counted_groups(out, counts), (counted_t{{bit(0) | bit(1), 3}}));
    {
        // Called directly there is no other algorithm to switch to, so the same condition ends in
        // an error instead of a warning.
        std::string text = test::error_of([&] {
            majority_consensus_lowmem(p.data(), out.data(), 3, nullptr, nullptr, counts.data());
        });
        EXPECT_NE(text.find("Low memory majority rule can't be done with temporary collapsing\n"
                            "Condense trees (excluding taxa, if needed) and then consense"),
                  std::string::npos);
    }
    mark_supported = keep_rule;
    collapse_consensuses = 0;

    // Memory short: the exclusion is refused, and without one the low-memory algorithm runs
    // with its note, once.
    use_low_budget_only = 0;
    alt_note_shown = 0;
    char* mark = ram_low_mark();
    // Takes all of the free arena but 2 * 5 * (16 + 60) = 760 bytes. The next line confirms that
    // this is too little for the standard algorithm before the messages are judged.
    ram_alloc_low(ram_free_bytes() - 2 * 5 * ((1 + 1) * 8 + 60));
    ASSERT_FALSE(enough_ram_for_consensus());
    std::string text = test::error_of(
        [&] { majority_consensus(p.data(), out.data(), 3, nullptr, excl.data(), counts.data()); });
    EXPECT_NE(text.find("Low memory majority rule doesn't allow exclusion of taxa,\nand RAM is "
                        "insufficient for high-mem algorithms."),
              std::string::npos);
    {
        // Both calls share one capture and the whole text is compared, so a second note would
        // fail. The note also shows that the refused call before it did not use up the one
        // showing.
        test::capture log;
        majority_consensus(p.data(), out.data(), 3, nullptr, nullptr, counts.data());
        majority_consensus(p.data(), out.data(), 3, nullptr, nullptr, counts.data());
        EXPECT_EQ(log.text(), "\nNote: using alternative consensus algorithm\n(memory is "
                              "insufficient for standard algorithm)\n\n");
    }
    ram_release_low(mark);
    EXPECT_EQ(counted_groups(out, counts), (counted_t{{bit(0) | bit(1), 3}}));
}

TEST(MajorityConsensus, Refusals) {
    majority_scope scope;
    test::tree_data data(5);
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 2) 1 3 4)")};
    std::vector<int32_t*> p = pointers(trees);
    V out(static_cast<size_t>(nodz)), counts(static_cast<size_t>(nodz));
    // Neither 0 nor -1 selects a tree, so this list is empty although it has two entries.
    std::vector<int8_t> none = {0, -1};
    freq_cut = 49;
    for (int low = 0; low < 2; ++low) {
        use_low_budget_only = low;
        EXPECT_NE(test::error_of([&] {
                      majority_consensus(p.data(), out.data(), 2, nullptr, nullptr, counts.data());
                  }).find("Cannot do majority rule with cut < 50"),
                  std::string::npos);
        EXPECT_NE(test::error_of([&] {
                      majority_consensus_all(p.data(), out.data(), 2, nullptr, counts.data());
                  }).find("Cannot do majority rule with cut < 50"),
                  std::string::npos);
    }
    // With a reference tree any cut serves: nothing is built from the cut.
    freq_reftree = 0;
    EXPECT_EQ(test::error_of([&] {
                  majority_consensus(p.data(), out.data(), 2, nullptr, nullptr, counts.data());
              }),
              "no error");
    // The reference is cleared and the cut made valid again, so that the empty list is the one
    // thing left to refuse.
    freq_reftree = -1;
    freq_cut = 50;
    for (int low = 0; low < 2; ++low) {
        use_low_budget_only = low;
        EXPECT_NE(test::error_of([&] {
                      majority_consensus(p.data(), out.data(), 2, none.data(), nullptr,
                                         counts.data());
                  }).find("No trees specified"),
                  std::string::npos);
    }
    // The low-memory algorithm is also called by itself, to show that the refusal does not depend
    // on the choosing function.
    EXPECT_NE(test::error_of([&] {
                  majority_consensus_lowmem(p.data(), out.data(), 2, none.data(), nullptr,
                                            counts.data());
              }).find("No trees specified"),
              std::string::npos);
}

// ---- The combiner.

TEST(GroupRecords, RecordsOfOneTreeCollapseTheOthers) {
    majority_scope scope;
    test::tree_data data(6);
    // The numbers put (0 1) at node 8, (0 1 2) at 7, (3 4) at 10 and (3 4 5) at 9; the records
    // below refer to these nodes.
    std::vector<V> trees = {test::parse_tree("(((0 1) 2) ((3 4) 5))", {8, 7, 10, 9})};
    std::vector<int32_t*> p = pointers(trees);
    // The combiner reads the number of taxa and the threshold from these globals, so they must be
    // set before the call.
    gs_alltaxa = 6;
    gs_threshold = 2;
    // (0 1) and (3 4) qualify, (0 1 2) does not; the root never does.
    std::vector<lowmem_group_rec> recs = {{0, 8, 3, 2}, {0, 7, 1, 3}, {0, 10, 2, 2}, {0, 6, 3, 6}};
    V out(static_cast<size_t>(nodz), -7), counts(static_cast<size_t>(nodz), 0);
    tree_from_group_records(out.data(), counts.data(), nullptr, recs.data(), 4, p.data());
    V expect = test::parse_tree("((0 1) 2 (3 4) 5)");
    canonical_renumber(expect.data());
    EXPECT_EQ(test::used(out), test::used(expect));
    EXPECT_EQ(counted_groups(out, counts), (counted_t{{bit(0) | bit(1), 3}, {bit(3) | bit(4), 2}}));
    // Nothing qualifies: the bush.
    gs_threshold = 4;
    // The output arrays still hold the first result, so this call must also overwrite what an
    // earlier tree left.
    tree_from_group_records(out.data(), counts.data(), nullptr, recs.data(), 4, p.data());
    EXPECT_EQ(out[nt], nt + 1);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(out[t], nt);
}

// Cuts a known tree into records spread over several trees and expects the combiner to put the
// same tree together again, with the count of each group.
TEST(GroupRecords, InsertedRecordsBuildTheTreeOfTheirGroups) {
    majority_scope scope;
    test::tree_data data(4);
    test::tree_maker maker(4242);
    for (int round = 0; round < 150; ++round) {
        int taxa = 6 + maker.below(59);
        data.resize(taxa);
        uint64_t all = taxa == 64 ? ~uint64_t{0} : bit(taxa) - 1;
        clusters_t target = test::random_clusters(maker, all);
        // Spread the groups over several trees; each tree also holds groups that do not
        // qualify, and the biggest share becomes the base.
        int parts = 1 + maker.below(8);
        std::vector<clusters_t> shares(static_cast<size_t>(parts));
        // Each group goes to exactly one share, so it is recorded once and its expected count is
        // unambiguous. A share may stay empty, and its tree is then a bush.
        for (uint64_t g : target) shares[static_cast<size_t>(maker.below(parts))].insert(g);
        std::vector<V> trees;
        for (auto& sh : shares) trees.push_back(test::tree_of(sh, all));
        std::vector<int32_t*> p = pointers(trees);
        std::vector<lowmem_group_rec> recs;
        counted_t expect;
        gs_alltaxa = taxa;
        gs_threshold = 5;
        for (int i = 0; i < parts; ++i) {
            std::vector<uint64_t> c = test::clusters_by_node(trees[i]);
            // The loop starts at the root, so root records go in as well, but they are not
            // expected back as groups.
            for (int v = nt; v < trees[i][nt]; ++v) {
                int size = __builtin_popcountll(c[v]);
                // The counts run from 5 to 14. With a threshold of 5 all groups of the target
                // qualify, many of them exactly at the limit.
                int count = maker.below(3) == 0 ? 5 + maker.below(10) : 5;
                recs.push_back({i, v, count, size});
                if (v > nt) expect[c[v]] = count;
            }
        }
        // A record below the threshold from a tree of its own, contradicting everything.
        V odd = test::parse_tree("((0 " + std::to_string(taxa - 1) + "))");
        odd.resize(static_cast<size_t>(nodz), 0);
        // The parsed text names just the first and last taxon, so the others are hung directly on
        // the root. The pair is then the tree's one group, at node nt + 1.
        for (int t = 1; t < taxa - 1; ++t) odd[t] = nt;
        trees.push_back(odd);
        // The old pointer list lacks the tree just added, which the record below names by the
        // index parts. Its count of 4 is one short of the threshold, so it must leave no trace in
        // the result.
        p = pointers(trees);
        recs.push_back({parts, nt + 1, 4, 2});
        V out(static_cast<size_t>(nodz), -7), counts(static_cast<size_t>(nodz), 0);
        tree_from_group_records(out.data(), counts.data(), nullptr, recs.data(),
                                static_cast<int>(recs.size()), p.data());
        ASSERT_EQ(test::used(out), test::used(test::tree_of(target, all))) << "round " << round;
        ASSERT_EQ(counted_groups(out, counts), expect) << "round " << round;
    }
}

}  // namespace
