// Strict consensus. Plan: both algorithms on random sets of related trees (4 to 60 taxa, 2 to
// 50 trees, polytomies) against the intersection of the trees' clusters, vector for vector;
// the same with taxa missing from some trees (set aside as unshared) and with taxa left out;
// worked cases (one tree, no shared group, a group unsupported in one tree, tree flags); the
// choice between algorithms and the note; and ape's strict consensus of the stored tree sets
// (tests/oracle/consensus_*), split for split, through "nelsen *" as well.
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "consensus_trees.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;
using test::clusters_t;

namespace {

// Saves the global consensus settings when a test starts and puts them back in the destructor,
// which also runs when a failed ASSERT leaves the test early. Members are initialised in the order
// they are declared, so `ready` must stay first: the values saved after it are then those left by
// test::init().
struct settings_guard {
    bool ready = (test::init(), true);  // the start-up defaults first, then ours
    int collapse = collapse_consensuses, low = use_low_budget_only;
    unsigned char unshared = ignore_unshared_taxa;
    collapse_rule_fn rule = mark_supported;
    settings_guard() {
        collapse_consensuses = 0;
        ignore_unshared_taxa = 1;
    }
    ~settings_guard() {
        collapse_consensuses = collapse;
        use_low_budget_only = low;
        ignore_unshared_taxa = unshared;
        mark_supported = rule;
    }
};

// Both algorithms on the same input (the flags are copied for each); their results must agree.
V consensus_both(std::vector<V>& trees, const std::vector<int8_t>* tree_flags,
                 std::vector<int8_t>* taxon_flags, std::vector<int8_t>* flags_after = nullptr) {
    std::vector<int32_t*> ptrs;
    for (auto& t : trees) ptrs.push_back(t.data());
    int n = static_cast<int>(trees.size());
    const int8_t* tf = tree_flags ? tree_flags->data() : nullptr;
    std::vector<int8_t> fa, fb;
    // Each algorithm gets its own copy because it writes its marks into the flags. Without taxon
    // flags both copies stay empty and compare equal, and null is passed instead.
    if (taxon_flags) fa = fb = *taxon_flags;
    V a(static_cast<size_t>(nodz), -7), b(a);
    // Both runs are held to this one mark: whatever an algorithm takes from the low end of the
    // arena must be released before it returns.
    char* mark = ram_low_mark();
    strict_consensus_standard(ptrs.data(), a.data(), n, tf, taxon_flags ? fa.data() : nullptr, 0);
    EXPECT_EQ(ram_low_mark(), mark);
    // This stays set after the function returns, so a caller needs a settings_guard in scope to
    // have it put back.
    use_low_budget_only = 1;
    strict_consensus_lowmem(ptrs.data(), b.data(), n, tf, taxon_flags ? fb.data() : nullptr, 0);
    EXPECT_EQ(ram_low_mark(), mark);
    EXPECT_EQ(test::used(a), test::used(b));
    EXPECT_EQ(fa, fb);
    if (flags_after) *flags_after = fa;
    return a;
}

TEST(StrictConsensus, RandomRelatedSetsMatchClusterIntersection) {
    settings_guard guard;
    test::tree_data data(4);
    test::tree_maker maker(1213);
    for (int round = 0; round < 120; ++round) {
        int taxa = 4 + maker.below(57);
        data.resize(taxa);
        // A shift by 64 is undefined, hence the separate case for a full word. For 5 taxa the mask
        // is 32 - 1 = 31, one bit per taxon.
        uint64_t all = taxa == 64 ? ~uint64_t{0} : bit(taxa) - 1;
        int n = 2 + maker.below(49);
        clusters_t base = test::random_clusters(maker, all);
        // Drawn once per round as the upper limit for each tree's perturbations. With 0, each tree
        // is an unperturbed copy of the base, so the rounds range from identical trees to more
        // distant ones.
        int moves = maker.below(4);
        std::vector<clusters_t> sets;
        std::vector<V> trees;
        for (int i = 0; i < n; ++i) {
            sets.push_back(test::perturb(base, maker, all, maker.below(moves + 1)));
            trees.push_back(test::tree_of(sets.back(), all));
        }
        std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
        V got = consensus_both(trees, nullptr, &flags);
        ASSERT_EQ(test::used(got), test::used(test::tree_of(test::intersect(sets), all)))
            << "round " << round << " taxa " << taxa << " trees " << n;
    }
}

TEST(StrictConsensus, UnsharedAndLeftOutTaxaAreAbsent) {
    settings_guard guard;
    test::tree_data data(4);
    test::tree_maker maker(77);
    for (int round = 0; round < 80; ++round) {
        int taxa = 6 + maker.below(55);
        data.resize(taxa);
        uint64_t all = bit(taxa) - 1;
        int n = 2 + maker.below(20);
        clusters_t base = test::random_clusters(maker, all);
        std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
        uint64_t left_out = 0;
        // Leaves out at most two taxa. Drawing the same taxon twice does no harm, as the flag and
        // the bit are simply set again.
        for (int k = maker.below(3); k > 0; --k) {
            int t = maker.below(taxa);
            flags[t] = 1;
            left_out |= bit(t);
        }
        int minus = maker.below(taxa);
        if (!flags[minus]) flags[minus] = -1;  // listed after "-": not left out
        // Starts with the full set and loses each taxon that is absent from some tree, so after
        // the loop it holds the taxa common to the whole set.
        uint64_t shared = all;
        std::vector<clusters_t> sets;
        std::vector<V> trees;
        for (int i = 0; i < n; ++i) {
            uint64_t present = all;
            if (maker.below(3) == 0) present &= ~bit(maker.below(taxa));
            shared &= present;
            clusters_t s = test::perturb(base, maker, all, maker.below(3));
            clusters_t cut;
            // Cuts each group down to the taxa this tree has. With taxon 4 absent, {3,4} shrinks
            // to {3} and is dropped as no longer a group; a group equal to the whole tree is
            // dropped too, since it says nothing beyond the root.
            for (uint64_t g : s)
                if (__builtin_popcountll(g & present) >= 2 && (g & present) != present)
                    cut.insert(g & present);
            trees.push_back(test::tree_of(cut, present));
            sets.push_back(cut);
        }
        uint64_t included = shared & ~left_out;
        // With fewer than two taxa left there is no group or tree to compare, so the round is
        // skipped.
        if (__builtin_popcountll(included) < 2) continue;
        // The groups must be cut to the included taxa before they are intersected. If taxon 4 is
        // unshared, {0,1,4} in one tree and {0,1} in another both become {0,1} and count as
        // shared; intersected uncut, they would be lost.
        for (auto& s : sets) {
            clusters_t cut;
            for (uint64_t g : s)
                if (__builtin_popcountll(g & included) >= 2 && (g & included) != included)
                    cut.insert(g & included);
            s = cut;
        }
        std::vector<int8_t> after;
        V got = consensus_both(trees, nullptr, &flags, &after);
        V expect = test::tree_of(test::intersect(sets), included);
        // Prints node:got/expected for both vectors before the assertion ends the test. Entry nt
        // holds the number after the last node in use, so the larger of the two covers both trees.
        if (test::used(got) != test::used(expect)) {
            for (int i = 0; i < std::max(got[nt], expect[nt]); ++i)
                std::fprintf(stdout, "%d:%d/%d ", i, got[i], expect[i]);
            std::fprintf(stdout, "\n");
        }
        ASSERT_EQ(test::used(got), test::used(expect)) << "round " << round;
        for (int t = 0; t < taxa; ++t) {
            // Bit 1 means left out by the caller, bit 2 missing from some tree, so a taxon that is
            // both ends as 3. The taxon entered as -1 must come back as 0, or as 2 if it is
            // unshared.
            int expect = (left_out & bit(t) ? 1 : 0) | (shared & bit(t) ? 0 : 2);
            ASSERT_EQ(after[t], expect) << "taxon " << t << " round " << round;
        }
    }
}

TEST(StrictConsensus, WorkedCases) {
    settings_guard guard;
    test::tree_data data(6);
    std::vector<int8_t> none(6, 0);
    {  // one tree: itself
        std::vector<V> trees = {test::parse_tree("((0 1) 2 (3 (4 5)))")};
        V got = consensus_both(trees, nullptr, &none);
        V expect = trees[0];
        // The vectors are compared node number by node number, so the expected tree needs the
        // canonical numbering too.
        canonical_renumber(expect.data());
        EXPECT_EQ(test::used(got), test::used(expect));
    }
    {  // no shared group: the bush
        std::vector<V> trees = {test::parse_tree("((0 1) (2 3) (4 5))"),
                                test::parse_tree("((0 2) (1 4) (3 5))"),
                                test::parse_tree("((0 1) (2 3) (4 5))")};
        V got = consensus_both(trees, nullptr, &none);
        // The root is node nt, so a next free number of nt + 1 means that no other internal node
        // exists.
        EXPECT_EQ(got[nt], nt + 1);
        for (int t = 0; t < 6; ++t) EXPECT_EQ(got[t], nt);
    }
    {  // tree flags: only the flagged trees count
        std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4 5)"),
                                test::parse_tree("((0 2) 1 3 4 5)"),
                                test::parse_tree("(((0 1) 2) 3 4 5)")};
        // The tree flagged -1 has {0,2}, which conflicts with {0,1}; if it counted, the result
        // would be a bush. {0,1,2} is missing from the first tree, so only {0,1} remains.
        std::vector<int8_t> flags = {1, -1, 1};
        V got = consensus_both(trees, &flags, &none);
        EXPECT_EQ(test::used(got), test::used(test::parse_tree("((0 1) 2 3 4 5)")));
    }
}

TEST(StrictConsensus, ModeTwoKeepsTheCallersFlags) {
    settings_guard guard;
    test::tree_data data(6);
    // Taxon 4 is missing from the second tree, but mode 2 adds no unshared mark.
    std::vector<V> trees = {test::parse_tree("((0 1) (2 (3 4)) 5)"),
                            test::parse_tree("((0 1) (2 3) 5)")};
    std::vector<int32_t*> ptrs = {trees[0].data(), trees[1].data()};
    std::vector<int8_t> flags = {0, 0, 0, 0, 1, 0};
    V out(static_cast<size_t>(nodz));
    strict_consensus(ptrs.data(), out.data(), 2, nullptr, flags.data(), 2);
    // Under mode 0 an unshared taxon also gets 2, which would turn this 1 into 3.
    EXPECT_EQ(flags, (std::vector<int8_t>{0, 0, 0, 0, 1, 0}));
    // Six taxa less the one left out. Without taxon 4, (2 (3 4)) reduces to (2 3), which the
    // second tree also has.
    EXPECT_EQ(gs_alltaxa, 5);
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) (2 3) 5)")));
}

// A rule that leaves every node supported but one chosen node of trees equal to a chosen one.
V unsupported_in;
int unsupported_node = -1;
// Stands in for the collapsing rule, which is called through a plain function pointer, so the test
// passes its choice through the two globals above. The whole vector is compared, so the same tree
// with other node numbers does not match and keeps its support.
void rule_for_test(int32_t* tree, int32_t* marks, const uint8_t*) {
    for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
    if (!unsupported_in.empty() && V(tree, tree + nodz) == unsupported_in)
        marks[unsupported_node] = 0;
}

TEST(StrictConsensus, GroupUnsupportedInOneTreeIsDropped) {
    settings_guard guard;
    test::tree_data data(6);
    // The guard has switched collapsing off, and this test needs it on for the rule to be
    // consulted.
    collapse_consensuses = 1;
    mark_supported = rule_for_test;
    // The same tree numbered two ways: (3 4) is node 8 in the first, 9 in the second.
    std::vector<V> trees = {test::parse_tree("((0 1) 2 ((3 4) 5))"),
                            test::parse_tree("((0 1) 2 ((3 4) 5))", {7, 9, 8})};
    std::vector<int8_t> none(6, 0);
    for (int which = 0; which < 2; ++which) {
        unsupported_in = trees[which];
        // The unsupported group is (3 4) in both passes, so it must go whichever tree lacks the
        // support, while (0 1) and (3 4 5) stay.
        unsupported_node = which == 0 ? 8 : 9;
        V got = consensus_both(trees, nullptr, &none);
        EXPECT_EQ(test::used(got), test::used(test::parse_tree("((0 1) 2 (3 4 5))")))
            << "unsupported in tree " << which;
    }
    unsupported_in.clear();
}

TEST(StrictConsensus, ChoiceOfAlgorithmAndNote) {
    settings_guard guard;
    test::tree_data data(5);
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)")};
    std::vector<int32_t*> ptrs = {trees[0].data(), trees[1].data()};
    V out(static_cast<size_t>(nodz));
    alt_note_shown = 0;
    use_low_budget_only = 0;
    ASSERT_TRUE(enough_ram_for_consensus());
    {
        test::capture log;
        strict_consensus_all(ptrs.data(), out.data(), 2, nullptr, 0);
        EXPECT_EQ(log.text(), "");
    }
    // With the arena nearly full the low-memory algorithm runs and says so, once.
    char* mark = ram_low_mark();
    // This comes to 10 * (16 + 60) = 760 bytes; the next line takes the rest of the free arena, so
    // that the check for the standard algorithm fails.
    uint64_t need = 2 * 5 * ((1 + 1) * 8 + 60);
    ram_alloc_low(ram_free_bytes() - need);
    EXPECT_FALSE(enough_ram_for_consensus());
    {
        test::capture log;
        // Two calls in one capture: the expected text holds the note once, so the second call must
        // add nothing.
        strict_consensus_all(ptrs.data(), out.data(), 2, nullptr, 0);
        strict_consensus_all(ptrs.data(), out.data(), 2, nullptr, 0);
        EXPECT_EQ(log.text(), "\nNote: using alternative consensus algorithm\n(memory is "
                              "insufficient for standard algorithm)\n\n");
    }
    ram_release_low(mark);
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) 2 3 4)")));
    // Cleared again so that a later test can still get the note.
    alt_note_shown = 0;
}

// --- ape's strict consensus of the stored sets -------------------------------------------

std::string source_dir() { return test::repo_dir(); }

// Clusters of a Newick tree whose taxa are named t<number> (support values ignored).
clusters_t newick_clusters(const std::string& text, uint64_t* all) {
    clusters_t out;
    // Stack of the taxon masks of the groups still open. In ((t0,t1),t2) the inner group closes as
    // 3 and is merged into its parent, which t2 raises to 7; the full set is therefore inserted as
    // well. Taxon numbers must be below 64 and stand inside parentheses.
    std::vector<uint64_t> open;
    *all = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            open.push_back(0);
        } else if (c == ')') {
            uint64_t g = open.back();
            open.pop_back();
            if (!open.empty()) open.back() |= g;
            out.insert(g);
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                ++i;
        } else if (c == 't') {
            int v = 0;
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                v = 10 * v + (text[++i] - '0');
            open.back() |= bit(v);
            *all |= bit(v);
        }
    }
    return out;
}

TEST(StrictConsensusOracle, ApeConsensusOfStoredSets) {
    settings_guard guard;
    std::string dir = source_dir() + "/tests/oracle/";
    int sets = 0;
    for (int k = 1;; ++k) {
        std::string base = dir + "consensus_" + std::to_string(k);
        struct stat st;
        // The sets are numbered from 1 without gaps, as the first missing .exp file ends the loop.
        // The count checked at the end keeps a missing directory from passing unnoticed.
        if (stat((base + ".exp").c_str(), &st) != 0) break;
        ++sets;
        std::ifstream in(base + ".exp");
        std::stringstream text;
        text << in.rdbuf();
        uint64_t all;
        clusters_t groups = newick_clusters(text.str(), &all);
        std::set<uint64_t> expect = test::splits_of(groups, all);

        bool ok;
        test::run_commands("proc " + base + ".dat; collapse none; hold 100; proc [ " + base +
                               ".tre; nelsen *;",
                           &ok);
        ASSERT_TRUE(ok) << base;
        // "nelsen *" has stored its consensus as the last tree, so n is both the index of that
        // tree and the number of input trees before it.
        int n = trees_in_mem - 1;
        ASSERT_GE(n, 2);
        collapse_consensuses = 1;  // "collapse none" is the rule in force
        V kept(mem_tree[n], mem_tree[n] + nodz);
        EXPECT_EQ(test::unrooted_splits(kept), expect) << base << " (nelsen *)";
        for (int low = 0; low < 2; ++low) {
            use_low_budget_only = low;
            // Fresh flags for each pass, since strict_consensus in mode 0 writes its unshared
            // marks into them.
            std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
            V out(static_cast<size_t>(nodz));
            strict_consensus(mem_tree, out.data(), n, nullptr, flags.data(), 0);
            EXPECT_EQ(test::unrooted_splits(out), expect) << base << " low-memory " << low;
        }
    }
    EXPECT_GE(sets, 8);
}

}  // namespace
