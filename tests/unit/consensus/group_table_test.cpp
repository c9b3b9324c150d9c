// The group table. Plan: per-node sets by child lists and by the climbing fall-back against
// brute-force clusters (sets across word boundaries); counting groups over trees (a group
// counted once per tree, nested nodes with the same included taxa stored once, nodes of weight
// 0 stored with count 0, the root stored only when taxa are excluded, growth past the
// capacity); building trees (the bush, excluded taxa detached, counts carried to the nodes);
// the conflict test across words; inserting one tree's groups onto another; the reader of a
// reference tree or cut, as a table of cases.
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus_trees.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;

namespace {

// The members are initialised before the constructor body runs, so both the arena mark and the
// caller's collapse flag are saved before the flag goes to 0. At the end of the scope everything
// taken from the low end of the arena since then is released, so the group table of a test must
// not be read after its scope has closed.
struct table_scope {
    char* mark = ram_low_mark();
    int collapse = collapse_consensuses;
    table_scope() { collapse_consensuses = 0; }
    ~table_scope() {
        ram_release_low(mark);
        collapse_consensuses = collapse;
    }
};

// Joins the 32-bit words of a set into one mask comparable with bit(): taxon 40 is bit 8 of word 1
// and lands on bit 40. This works for at most two words, since a third would need a shift by 64,
// so these tests stay within 64 taxa. The check word behind the set is not read.
uint64_t set_mask(const uint32_t* set) {
    uint64_t m = 0;
    for (int w = 0; w < set_words; ++w) m |= uint64_t{set[w]} << (32 * w);
    return m;
}

// Reads each tree into the table in turn, every tree able to add groups.
void count_all(std::vector<V>& trees, const int8_t* excl) {
    for (auto& t : trees) {
        // count_tree_groups takes its tree from the global cur_tree, so this must be set before
        // each call.
        cur_tree = t.data();
        count_tree_groups(excl);
    }
}

// Linear search by content, because the index of a group depends on the order in which groups were
// stored. The result -1 means the group is absent and is no valid index into gsstored.
int find_group(uint64_t mask) {
    for (int k = 0; k < gs_count; ++k)
        if (set_mask(gs_set(k)) == mask) return k;
    return -1;
}

TEST(GroupTable, NodeSetsBothWaysMatchClusters) {
    test::tree_data data(5);
    test::tree_maker maker(99);
    for (int round = 0; round < 200; ++round) {
        // The sizes fall on both sides of 32 taxa, so sets of one word and of two are both tested.
        data.resize(5 + maker.below(60));
        V tree = maker.make(15, 25);
        std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
        // With 64 taxa the mask cannot come from bit(nt) - 1, as that would shift by the full
        // width of the type. With 5 taxa the expression gives 0x1f.
        uint64_t keep = nt == 64 ? ~uint64_t{0} : bit(nt) - 1;
        // The same taxon may be drawn twice; setting its flag and clearing its bit again changes
        // nothing.
        for (int k = maker.below(3); k > 0; --k) {
            int t = maker.below(nt);
            excl[t] = 1;
            keep &= ~bit(t);
        }
        std::vector<uint64_t> c = test::clusters_by_node(tree);
        for (int fallback = 0; fallback < 2; ++fallback) {
            table_scope scope;
            setup_group_table(excl.data(), nodz, 0);
            cur_tree = tree.data();
            nodcnt = tree[nt];
            char* fill = ram_low_mark();
            // Leaves only about 8 bytes per node free in the arena, which pushes compute_node_sets
            // off the child lists and onto its climbing fall-back. The mark is taken after
            // setup_group_table, so releasing the filler leaves the table in place for the checks
            // below.
            if (fallback) ram_alloc_low(ram_free_bytes() - 8 * static_cast<uint64_t>(nodcnt));
            compute_node_sets();
            ram_release_low(fill);
            for (int v = nt; v < nodcnt; ++v) {
                if (!c[v]) continue;  // a node no taxon reaches is no longer in the tree
                // The brute-force clusters hold every taxon of the tree, so the excluded ones are
                // masked out before comparing.
                ASSERT_EQ(set_mask(node_set(v)), c[v] & keep) << "round " << round;
                ASSERT_EQ(node_sizes[v], __builtin_popcountll(c[v] & keep));
                // The word stored right behind a set is the exclusive or of its words: 0x3 and
                // 0x100 give 0x103.
                uint32_t check = 0;
                for (int w = 0; w < set_words; ++w) check ^= node_set(v)[w];
                ASSERT_EQ(node_set(v)[set_words], check);
            }
        }
    }
}

TEST(GroupTable, CountingGroups) {
    test::tree_data data(6);
    table_scope scope;
    gs_alltaxa = nt;
    excluding_taxa = 0;
    // The first tree alone brings three groups, one more than the initial capacity. The second
    // repeats two of them, and the third adds (0 2).
    std::vector<V> trees = {test::parse_tree("((0 1) 2 ((3 4) 5))"),
                            test::parse_tree("((0 1) 2 (3 4 5))"),
                            test::parse_tree("((0 2) 1 ((3 4) 5))")};
    setup_group_table(nullptr, 2, 0);  // grows past 2 groups
    count_all(trees, nullptr);
    // (0 1) (3 4) (3 4 5) (0 2); the root (all six) never
    ASSERT_EQ(gs_count, 4);
    EXPECT_GE(gs_capacity, 4);
    EXPECT_EQ(gsstored[find_group(bit(0) | bit(1))].count, 2);
    EXPECT_EQ(gsstored[find_group(bit(3) | bit(4))].count, 2);
    EXPECT_EQ(gsstored[find_group(bit(3) | bit(4) | bit(5))].count, 3);
    EXPECT_EQ(gsstored[find_group(bit(0) | bit(2))].count, 1);
    const group_rec& g = gsstored[find_group(bit(3) | bit(4) | bit(5))];
    EXPECT_EQ(g.size, 3);
    EXPECT_EQ(g.first, 0);
    EXPECT_EQ(g.last, 0);

    // A threshold of 2 leaves out (0 2), seen once, which is also the only group in conflict with
    // another, (0 1). The three that remain are nested or disjoint and rebuild the first tree. The
    // root is node 6, so their counts begin at node 7.
    gs_threshold = 2;
    V out(static_cast<size_t>(nodz)), counts(out);
    tree_from_groups(out.data(), counts.data(), nullptr);
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) 2 ((3 4) 5))")));
    EXPECT_EQ(counts[7], 2);  // (0 1)
    EXPECT_EQ(counts[8], 2);  // (3 4)
    EXPECT_EQ(counts[9], 3);  // (3 4 5)
}

TEST(GroupTable, ExcludedTaxaNestedNodesAndRoot) {
    test::tree_data data(6);
    table_scope scope;
    std::vector<int8_t> excl = {0, 0, 0, 0, 0, 1};
    // The number of included taxa, which has to agree with excl: six taxa less one.
    gs_alltaxa = 5;
    excluding_taxa = 1;
    // ((0 1) 5) holds the same included taxa as (0 1)
    std::vector<V> trees = {test::parse_tree("(((0 1) 5) 2 3 4)"),
                            test::parse_tree("(((0 1) 5) 2 3 4)")};
    setup_group_table(excl.data(), 2 * nodz, 0);
    count_all(trees, excl.data());
    ASSERT_EQ(gs_count, 2);  // (0 1) once, and the root (five included taxa)
    EXPECT_EQ(gsstored[find_group(bit(0) | bit(1))].count, 2);
    // 0x1f is taxa 0 to 4, all that is included.
    EXPECT_EQ(gsstored[find_group(0x1f)].count, 2);
    gs_threshold = 2;
    V out(static_cast<size_t>(nodz));
    tree_from_groups(out.data(), nullptr, excl.data());
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) 2 3 4)")));
    // An ancestor of 0 marks a taxon that is not in the tree.
    EXPECT_EQ(out[5], 0);
}

V zero_weight_in;
// Stands in for the collapsing rule: every internal node is marked as supported, except node 6
// when the tree equals zero_weight_in entry by entry. The tree to match is a global because the
// rule is called through a plain function pointer and has no other way to receive it.
void rule_zero_weight(int32_t* tree, int32_t* marks, const uint8_t*) {
    for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
    if (V(tree, tree + nodz) == zero_weight_in) marks[6] = 0;  // (0 1)
}

TEST(GroupTable, NodeOfWeightZeroIsStoredWithCountZero) {
    test::tree_data data(5);
    table_scope scope;
    collapse_rule_fn keep_rule = mark_supported;
    mark_supported = rule_zero_weight;
    // table_scope has just switched collapsing off; it must be on here for the rule to be
    // consulted.
    collapse_consensuses = 1;
    gs_alltaxa = nt;
    excluding_taxa = 0;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 3 4)"), test::parse_tree("((0 1) 2 3 4)")};
    zero_weight_in = trees[0];
    setup_group_table(nullptr, nodz, 0);
    cur_tree = trees[0].data();
    count_tree_groups(nullptr);
    ASSERT_EQ(gs_count, 1);
    EXPECT_EQ(gsstored[0].count, 0);
    // From here on no new group may be stored, and the count of 0 lies below the threshold of 1.
    // So (0 1) stays at 0 although the second tree supports it.
    storenomore = 1;
    gs_threshold = 1;
    // An empty vector equals no tree, so the rule now marks every node as supported.
    zero_weight_in.clear();
    cur_tree = trees[1].data();
    count_tree_groups(nullptr);  // below the threshold: never matched again
    EXPECT_EQ(gsstored[0].count, 0);
    V out(static_cast<size_t>(nodz));
    tree_from_groups_plain(out.data(), nullptr);
    // The entry of the root holds the first unused node number; nt + 1 means that there is no
    // internal node but the root.
    EXPECT_EQ(out[nt], nt + 1);  // the bush
    for (int t = 0; t < nt; ++t) EXPECT_EQ(out[t], nt);
    mark_supported = keep_rule;
}

TEST(GroupTable, BuildByValue) {
    test::tree_data data(6);
    table_scope scope;
    gs_alltaxa = nt;
    excluding_taxa = 0;
    std::vector<V> trees = {test::parse_tree("((0 1) 2 ((3 4) 5))")};
    setup_group_table(nullptr, nodz, 0);
    count_all(trees, nullptr);
    std::vector<double> values(static_cast<size_t>(gs_count));
    // The pairs (0 1) and (3 4) get 3.5 and (3 4 5) gets 1.0, below the minimum of 2.0. That node
    // disappears and taxon 5 hangs from the root. The input values are indexed by group, the kept
    // ones by node.
    for (int k = 0; k < gs_count; ++k) values[k] = gsstored[k].size == 2 ? 3.5 : 1.0;
    gs_min_value = 2.0;
    V out(static_cast<size_t>(nodz));
    std::vector<double> kept(static_cast<size_t>(nodz), -1);
    tree_from_groups_by_value(out.data(), kept.data(), values.data(), nullptr);
    EXPECT_EQ(test::used(out), test::used(test::parse_tree("((0 1) 2 (3 4) 5)")));
    EXPECT_EQ(kept[7], 3.5);
    EXPECT_EQ(kept[8], 3.5);
}

TEST(GroupTable, ContradictionAcrossWords) {
    test::tree_data data(45);
    table_scope scope;
    gs_alltaxa = nt;
    excluding_taxa = 0;
    std::vector<V> trees = {test::parse_tree("((0 40) (41 42) 1 2 3 4 5 6 7 8 9 10)"),
                            test::parse_tree("((40 41) (0 1) 2 3 4 5 6 7 8 9 10)"),
                            test::parse_tree("(((0 40) 41) 1 2 3 4 5 6 7 8 9 10)")};
    setup_group_table(nullptr, nodz, 0);
    count_all(trees, nullptr);
    int a = find_group(bit(0) | bit(40)), b = find_group(bit(41) | bit(42)),
        c = find_group(bit(40) | bit(41)), d = find_group(bit(0) | bit(1)),
        e = find_group(bit(0) | bit(40) | bit(41));
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0 && d >= 0 && e >= 0);
    // Groups contradict when they overlap and neither contains the other. For a and c, word 0
    // alone says that a contains c and word 1 alone that c contains a, so only both words together
    // show the conflict. The pair a and b is disjoint, while a and c each lie inside e. The pair b
    // and e shares 41, but 42 is outside e and 0 is outside b.
    struct {
        int i, j, expect;
    } cases[] = {{a, c, 1}, {c, a, 1}, {a, d, 1}, {a, b, 0}, {a, e, 0}, {c, e, 0}, {b, e, 1}};
    for (auto& k : cases) EXPECT_EQ(groups_contradict(k.i, k.j), k.expect) << k.i << " " << k.j;
}

TEST(GroupTable, InsertTreeGroups) {
    test::tree_data data(6);
    char* mark = ram_low_mark();
    V x = test::parse_tree("((0 1) 2 3 (4 5))");
    V y = test::parse_tree("((0 2) (3 (4 5)) 1)");
    V out(static_cast<size_t>(nodz));
    // Of the groups of y, (0 2) contradicts (0 1) and is left out, (4 5) is already in x, and only
    // (3 4 5) is added.
    insert_tree_groups(x.data(), y.data(), out.data());
    V expect = test::parse_tree("((0 1) 2 (3 (4 5)))");
    canonical_renumber(expect.data());
    EXPECT_EQ(test::used(out), test::used(expect));
    insert_tree_groups(x.data(), x.data(), out.data());
    EXPECT_EQ(test::used(out), test::used(x));
    V z = test::parse_tree("((1 2) (0 4) 3 5)");  // every group contradicts one of x
    insert_tree_groups(x.data(), z.data(), out.data());
    EXPECT_EQ(test::used(out), test::used(x));
    // insert_tree_groups must give back all the low arena memory it used; there is no table_scope
    // here to hide a leftover.
    EXPECT_EQ(ram_low_mark(), mark);
}

TEST(GroupTable, TreeOrCutOption) {
    test::tree_data data(5);
    int keep_trees = trees_in_mem;
    const char* keep_command = current_command;
    // No trees are read; the count alone makes 0 to 2 valid tree numbers, so that [3] is refused.
    trees_in_mem = 3;
    current_command = "freqdifs";
    struct {
        const char* text;
        int* target;
        const char* result;  // the tree number, "cut N", or the error
    } cases[] = {
        {"[1) ;", &majorcut, "1"},
        {"(2] ;", &majorcut, "2 tables"},
        {" ;", &majorcut, "-1"},
        {"=50 ;", &majorcut, "cut 50"},
        {"=100 ;", &majorcut, "cut 100"},
        {"=49 ;", &majorcut, "Cutoff must be 50-100"},
        {"=101 ;", &majorcut, "Cutoff must be 50-100"},
        {"=0 ;", &freqdifcut, "cut 0"},
        {"=101 ;", &freqdifcut, "Cutoff must be 0-100"},
        {"=101 ;", &relativecut, "Cutoff must be 0-100"},
        {"=; ", &freqdifcut, "freqdifs = must be followed by a number"},
        {"[3] ;", &majorcut, "freqdifs [N] requires a tree number"},
        {"[] ;", &majorcut, "freqdifs [N] requires a tree number"},
        {"[1 ;", &majorcut, "freqdifs - expecting closing bracket or parnthesis"},
    };
    for (auto& k : cases) {
        // The starting values 77 and 7 occur as no cut in the table. A target that still holds its
        // value was not written, which tells the plain -1 result from a cut that was read.
        majorcut = 77;
        freqdifcut = relativecut = 7;
        test::set_input(k.text);
        std::string got;
        std::string error = test::error_of([&] {
            int r = read_tree_or_cut_option(k.target);
            got = r >= 0 ? std::to_string(r) + (usetables ? " tables" : "")
                  : *k.target != (k.target == &majorcut ? 77 : 7)
                      ? "cut " + std::to_string(*k.target)
                      : "-1";
        });
        if (error != "no error") got = error;
        EXPECT_NE(got.find(k.result), std::string::npos) << k.text << " gave " << got;
        // A refused option must leave the cut in force as it was.
        if (error != "no error") {
            EXPECT_EQ(*k.target, k.target == &majorcut ? 77 : 7) << k.text;
        }
    }
    majorcut = 50;
    freqdifcut = relativecut = 0;
    trees_in_mem = keep_trees;
    current_command = keep_command;
}

TEST(GroupTable, SmallHelpers) {
    int32_t a[4] = {1, 2, 3, 4};
    // Only the first three elements are to be filled; the fourth shows that the length is
    // respected.
    fill_int_array(a, 3, -1);
    EXPECT_EQ(a[0], -1);
    EXPECT_EQ(a[2], -1);
    EXPECT_EQ(a[3], 4);
    // Only bytes of exactly 1 count, not all nonzero ones: -1 and 2 are passed over.
    int8_t b[5] = {1, -1, 1, 2, 0};
    EXPECT_EQ(count_bytes_equal_one(b, 5), 2);
}

}  // namespace
