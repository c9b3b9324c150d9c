// Tree comparisons on small worked cases, beside the oracle of compare_oracle_test.cpp. Plan:
// Robinson-Foulds against a bush, between bushes, with the root moved, with three shared taxa
// and with a taxon listed or unshared; the triplet examples and a bush; clustering
// information between a tree and a bush, with three taxa and with the root on an inner branch;
// OSR starting every pair from the user's exclusion list; the low-memory groups absent against
// the marked ones, and its refusal of marks; the similar group's limits, ties and counts; the
// split of a group; the group-to-group example of 9 taxa of 30; the value forms' names and
// selectors; and the taxon stability report with and without inference in advance.
#include "consensus/consensus.h"
#include "consensus/group_compat.h"
#include "consensus/groups_absent.h"
#include "consensus/strict.h"
#include "consensus/tree_compare.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/tables.h"
#include "named_trees.h"
#include "test_support.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <set>

using namespace zem;

namespace {

struct compare_guard {
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses, low = use_low_budget_only, out = outgroup;
    unsigned char unshared = ignore_unshared_taxa;
    float_table_fn printer = printable_floats;
    ~compare_guard() {
        collapse_consensuses = collapse;
        use_low_budget_only = low;
        ignore_unshared_taxa = unshared;
        printable_floats = printer;
        outgroup = out;
    }
};

double value(const char* name, const char* options) {
    bool known;
    double v = tree_comparison_value(name, options, &known);
    EXPECT_TRUE(known);
    return v;
}

// A random tree of taxa t0 .. t(n-1) in Newick: joins of two or three subtrees.
std::string random_newick(int n, std::mt19937& rng) {
    std::vector<std::string> parts;
    for (int t = 0; t < n; ++t) parts.push_back("t" + std::to_string(t));
    while (parts.size() > 2) {
        size_t k = parts.size() > 3 && rng() % 4 == 0 ? 3 : 2;
        std::string node = "(";
        for (size_t j = 0; j < k; ++j) {
            size_t p = rng() % parts.size();
            node += parts[p] + " ";
            parts.erase(parts.begin() + static_cast<long>(p));
        }
        parts.push_back(node + ")");
    }
    return "(" + parts[0] + " " + parts[1] + ")";
}

std::string binary10() { return "(t0 (t1 (t2 (t3 (t4 (t5 (t6 (t7 (t8 t9)))))))))"; }

TEST(RobinsonFoulds, BushesRootsAndSharedTaxa) {
    compare_guard guard;
    test::load_named_trees(
        10, binary10() + " * (t0 t1 t2 t3 t4 t5 t6 t7 t8 t9) * (t0 t1 t2 t3 t4 t5 t6 t7 t8 t9) * " +
                "((t0 t1) ((t2 (t3 (t4 (t5 (t6 (t7 (t8 t9))))))))) * " + binary10());
    outgroup = 0;
    EXPECT_DOUBLE_EQ(value("rfdist", "0/4"), 0.0);
    EXPECT_DOUBLE_EQ(value("rrfdistp", "0/4"), 0.0);
    EXPECT_DOUBLE_EQ(value("rfdist", "0/1"), 0.5);
    EXPECT_DOUBLE_EQ(value("rfdistp", "0/1"), 1.0);
    EXPECT_DOUBLE_EQ(value("rrfdist", "0/1"), 0.5);
    EXPECT_DOUBLE_EQ(value("rrfdistp", "0/1"), 1.0);
    // Two bushes: no group either way.
    EXPECT_DOUBLE_EQ(value("rfdist", "1/2"), 0.0);
    EXPECT_DOUBLE_EQ(value("rfdistp", "1/2"), 1.0);
    EXPECT_DOUBLE_EQ(value("rrfdistp", "1/2"), 1.0);
    // The root moved to the branch of (t0 t1): the same splits, other clades.
    EXPECT_DOUBLE_EQ(value("rfdist", "0/3"), 0.0);
    EXPECT_GT(value("rrfdist", "0/3"), 0.0);
    // A single pair of a tree with itself is compared; two trees in both lists are not.
    EXPECT_DOUBLE_EQ(value("rfdist", "1/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("rfdist", "0 1/0 1"), 0.5);
    EXPECT_DOUBLE_EQ(value("rfdist", "0/1 4"), 0.0);
}

TEST(RobinsonFoulds, ThreeSharedTaxaAndIgnoredTaxa) {
    compare_guard guard;
    test::load_named_trees(
        6, "(t0 (t1 (t2 (t3 (t4 t5))))) * (t0 (t1 t2)) * ((t0 t1) (t2 (t3 (t4 t5)))) * "
           "(t0 (t1 (t2 (t3 t4))))");
    outgroup = 0;
    warning = 0;
    // Three shared taxa: unrooted 0, rooted over a denominator of 2.
    EXPECT_DOUBLE_EQ(value("rfdist", "0/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("rrfdist", "0/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("rrfdist", "2/1"), 1.0);
    // t5 is in tree 0 only: it is ignored with the warning; listing it ignores it quietly.
    EXPECT_DOUBLE_EQ(value("rfdist", "0/3"), 0.0);
    EXPECT_DOUBLE_EQ(value("rfdist", "0/3/t5"), 0.0);
    bool done;
    std::string printed = test::run_handler(cmd_tcomp, "< 0/3;", &done);
    EXPECT_TRUE(done);
    EXPECT_NE(printed.find("taxa (e.g. t5) present or absent"), std::string::npos) << printed;
    printed = test::run_handler(cmd_tcomp, "< 0/3/t5;", &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    // The pair's value directly, with t1 left out: the moved taxon no longer counts.
    std::vector<int8_t> listed(static_cast<size_t>(nt), 0);
    listed[1] = 1;
    EXPECT_GT(rf_distance_pair(mem_tree[0], mem_tree[2], nullptr, 1, 0), 0.0);
    EXPECT_DOUBLE_EQ(rf_distance_pair(mem_tree[0], mem_tree[2], listed.data(), 1, 0), 0.0);
}

TEST(TripletDistances, WorkedExamples) {
    compare_guard guard;
    test::load_named_trees(
        5, "(t0 (t1 (t2 (t3 t4)))) * (t0 (t1 (t3 (t2 t4)))) * (t0 (t1 (t2 t3 t4))) * "
           "(t0 t1 t2 t3 t4)");
    auto pair = [](int i, int j, int mode) {
        abstripdis = mode;
        outtax = triplet_check(i, j);
        return triplet_pair(mem_tree[i], mem_tree[j]);
    };
    EXPECT_EQ(pair(0, 1, 2), 2.0);
    EXPECT_EQ(pair(0, 1, 3), 1.0);
    for (int mode = 2; mode < 4; ++mode) EXPECT_EQ(pair(0, 2, mode), 1.0);
    EXPECT_DOUBLE_EQ(pair(0, 2, 0), 1.0 / 7);
    EXPECT_DOUBLE_EQ(pair(0, 2, 1), 1.0 / 8);
    for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(pair(0, 0, mode), 0.0);
    EXPECT_DOUBLE_EQ(pair(0, 3, 1), 0.5);
    EXPECT_DOUBLE_EQ(pair(0, 3, 0), 1.0);
    // Two bushes resolve nothing: no value in modes 0 and 1, skipped for the largest.
    EXPECT_EQ(pair(3, 3, 0), -1.0);
    EXPECT_DOUBLE_EQ(value("tripdist", "3/3"), 0.0);
    EXPECT_EQ(abstripdis, 0);
    EXPECT_DOUBLE_EQ(value("tripdistp", "0/1 2"), 2.0 / 8);
    EXPECT_EQ(abstripdis, 1);  // stays for a later "tcomp("
    EXPECT_DOUBLE_EQ(value("atripdist", "0/1 2"), 1.0);
    EXPECT_DOUBLE_EQ(value("tripdist", "0/"), 0.0);
}

TEST(ClusteringInformation, BushFewTaxaAndRootBipartitions) {
    compare_guard guard;
    test::load_named_trees(8, "(t0 (t1 (t2 (t3 (t4 (t5 (t6 t7))))))) * (t0 t1 t2 t3 t4 t5 t6 t7) * "
                              "((t0 t1 t2 t3) (t4 t5 t6 t7)) * (t0 (t1 t2 t3 (t4 t5 t6 t7)))");
    EXPECT_DOUBLE_EQ(value("clusdist", "0/1"), 1.0);
    EXPECT_DOUBLE_EQ(value("clusdist", "1/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("clusdist", "0 1/0 1"), 1.0);
    // The same groups rooted on an inner branch list the root bipartition twice.
    EXPECT_GT(value("clusdist", "2/3"), 0.0);
    EXPECT_DOUBLE_EQ(value("clusdist", "2/2"), 0.0);
    EXPECT_LT(value("aclusdist", "0/1"), 1.0);
    EXPECT_EQ(abscid, 1);
    test::load_named_trees(4, "(t0 (t1 t2)) * (t0 t1 t2)");  // t3 absent: three taxa, no split
    EXPECT_DOUBLE_EQ(value("clusdist", "0/1"), 0.0);
}

TEST(ObservedSuccessOfResolution, EveryPairStartsFromTheUserList) {
    compare_guard guard;
    warning = 0;
    // Tree 1 lacks t5: comparing 0 with 1 sets t5 aside, which must not reach pair (0, 2).
    test::load_named_trees(
        6, "(t0 ((t1 t2) (t3 (t4 t5)))) * (t0 ((t1 t2) (t3 t4))) * (t0 ((t1 t2) (t3 t5 t4)))");
    double alone = value("osr", "0/2");
    double after = value("osr", "0/1 2");
    EXPECT_LT(alone, 1.0);
    EXPECT_DOUBLE_EQ(value("osr", "0/1"), 1.0);
    EXPECT_DOUBLE_EQ(after, 1.0);  // the best pair
    static std::vector<double> row;
    printable_floats = [](int from, int to, double* values) {
        row.assign(values + from, values + to);
        return 1;
    };
    bool done;
    test::run_handler(cmd_tcomp, "| 0 / 1 2;", &done);
    ASSERT_TRUE(done);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], -1.0);
    EXPECT_DOUBLE_EQ(row[1], 1.0);
    EXPECT_DOUBLE_EQ(row[2], alone);
    // Identical trees 1, a resolved tree against a bush 0.5, two bushes 0.
    test::load_named_trees(
        5, "(t0 (t1 (t2 (t3 t4)))) * (t0 t1 t2 t3 t4) * (t0 t1 t2 t3 t4) * (t0 (t1 (t2 (t3 t4))))");
    EXPECT_DOUBLE_EQ(value("osr", "0/3"), 1.0);
    EXPECT_DOUBLE_EQ(value("osr", "0/1"), 0.5);
    EXPECT_DOUBLE_EQ(value("osr", "1/2"), 0.0);
    EXPECT_DOUBLE_EQ(value("osr", "0/"), 0.0);
}

TEST(GroupsAbsent, LowMemoryTreeMatchesTheMarkedOne) {
    compare_guard guard;
    std::mt19937 rng(35);
    for (int round = 0; round < 40; ++round) {
        int n = 5 + static_cast<int>(rng() % 20);
        std::string trees = random_newick(n, rng) + " * " + random_newick(n, rng);
        test::load_named_trees(n, trees);
        std::vector<int32_t> a(static_cast<size_t>(nodz)), b(a), marks(a);
        std::vector<int8_t> ea(static_cast<size_t>(nodz), 0), eb(ea);
        for (int v = 0; v < nodz; ++v) issupp[v] = 1;
        excluding_taxa = 0;
        compcont = 0;
        groups_absent_marked(0, 1, a.data(), ea.data(), marks.data());
        for (int v = 0; v < nodz; ++v) issupp[v] = 1;
        use_low_budget_only = 1;
        groups_absent_lowmem(0, 1, b.data(), eb.data());
        EXPECT_EQ(test::clusters(a), test::clusters(b)) << trees;
    }
    compcont = 1;
    std::vector<int32_t> out(static_cast<size_t>(nodz));
    std::string printed = test::error_of([&] { groups_absent_lowmem(0, 1, out.data(), nullptr); });
    EXPECT_NE(printed.find("Cannot distinguish compatible/contradictory groups with low memory "
                           "algorithm"),
              std::string::npos);
    compcont = 0;
}

TEST(GroupSimilarity, LimitsTiesAndCounts) {
    compare_guard guard;
    // A group of 9 of 30 taxa recovered with one taxon more: 9 / (1 + 9).
    EXPECT_DOUBLE_EQ(group_similarity(10, 9, 9, 30), 0.9);
    EXPECT_DOUBLE_EQ(group_similarity(9, 9, 9, 30), 1.0);
    // A group of 2 of 10: no taxon may be removed, so none may be added either.
    EXPECT_DOUBLE_EQ(group_similarity(3, 2, 2, 10), 0.0);
    EXPECT_DOUBLE_EQ(group_similarity(2, 2, 2, 10), 1.0);
    test::load_named_trees(
        10, "(t0 ((t1 t2 t3 t4 t5 t6) (t7 t8 t9))) * "
            "(t0 ((t1 t2 t3 t4 t5 t6 t7) t8 t9)) * (t0 (t1 t2) t3 t4 t5 t6 t7 t8 t9)");
    // Group (t1 .. t6) of tree 0 in tree 1: (t1 .. t7) adds one taxon.
    int g = -1;
    std::vector<uint64_t> c =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[0], mem_tree[0] + nodz));
    for (int v = nt + 1; v < mem_tree[0][nt]; ++v)
        if (c[v] == 0x7E) g = v;
    ASSERT_GT(g, 0);
    int best = similar_group(mem_tree[0], g, mem_tree[1]);
    std::vector<uint64_t> c1 =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[1], mem_tree[1] + nodz));
    EXPECT_EQ(c1[best], 0xFEu);
    EXPECT_EQ(last_correl_b, 6);
    EXPECT_EQ(last_correl_r, 0);
    EXPECT_EQ(last_correl_a, 1);
    // Nothing in tree 2 lies within the limits.
    EXPECT_EQ(similar_group(mem_tree[0], g, mem_tree[2]), 0);
    // Codes of single nodes.
    EXPECT_EQ(group_compatibility(mem_tree[0], g, mem_tree[0], g), 3);
    EXPECT_EQ(group_compatibility(mem_tree[0], 1, mem_tree[0], 2), 4);
    EXPECT_EQ(group_compatibility(mem_tree[0], nt, mem_tree[0], g), 1);
    EXPECT_EQ(group_compatibility(mem_tree[0], g, mem_tree[0], nt), 2);
}

TEST(GroupSimilarity, SimilarGroupTakesTheLowestOfEqualNodes) {
    compare_guard guard;
    // (t1 .. t6) of 12 against (t1 .. t5), one taxon removed, and (t1 .. t7), one added:
    // both 5/6; the first numbered wins.
    test::load_named_trees(12, "(t0 ((t1 t2 t3 t4 t5 t6) t7 t8 t9 t10 t11)) * "
                               "(t0 (((t1 t2 t3 t4 t5) t6 t7) t8 t9 t10 t11))");
    std::vector<uint64_t> c0 =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[0], mem_tree[0] + nodz));
    int g = -1;
    for (int v = nt + 1; v < mem_tree[0][nt]; ++v)
        if (c0[v] == 0x7E) g = v;
    ASSERT_GT(g, 0);
    int best = similar_group(mem_tree[0], g, mem_tree[1]);
    std::vector<uint64_t> c1 =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[1], mem_tree[1] + nodz));
    EXPECT_EQ(c1[best], 0x3Eu);
    EXPECT_EQ(last_correl_b, 5);
    EXPECT_EQ(last_correl_r, 1);
    EXPECT_EQ(last_correl_a, 0);
}

TEST(SplitGroup, LimitsAndGoodChildren) {
    compare_guard guard;
    test::load_named_trees(8,
                           "(t0 ((t1 t2 t3 t4) (t5 t6 t7))) * (t0 ((t1 t2) (t3 t5) (t4 t6 t7)))");
    std::vector<uint64_t> c0 =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[0], mem_tree[0] + nodz));
    int g = -1;
    for (int v = nt + 1; v < mem_tree[0][nt]; ++v)
        if (c0[v] == 0x1E) g = v;
    ASSERT_GT(g, 0);
    std::vector<int32_t> out(static_cast<size_t>(nodz));
    std::vector<uint64_t> c1 =
        test::clusters_by_node(std::vector<int32_t>(mem_tree[1], mem_tree[1] + nodz));
    // Above every fraction: nothing; 0: every internal node.
    EXPECT_EQ(split_group(mem_tree[0], g, mem_tree[1], out.data(), 1.5), 0);
    int all = split_group(mem_tree[0], g, mem_tree[1], out.data(), 0.0);
    EXPECT_EQ(all, mem_tree[1][nt] - nt);
    // At 1/2: the node of all but t0 holds 4 of 7 and more good children, (t1 t2) and
    // (t3 t5), than bad ones, so it stands for them; the root holds half.
    int k = split_group(mem_tree[0], g, mem_tree[1], out.data(), 0.5);
    std::vector<uint64_t> got;
    for (int i = 0; i < k; ++i) got.push_back(c1[out[i]]);
    EXPECT_EQ(got, (std::vector<uint64_t>{0xFE, 0xFF}));
}

TEST(ComparisonValues, UnknownNamesAndCoefficients) {
    compare_guard guard;
    bool known = true;
    EXPECT_EQ(tree_comparison_value("rfdists", "0/1", &known), 0.0);
    EXPECT_FALSE(known);
    test::load_named_trees(
        6, "(t0 (t1 (t2 (t3 (t4 t5))))) * (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 t1 t2 t3 t4 t5)");
    EXPECT_DOUBLE_EQ(value("discoeff", "0/1"), 1.0);
    EXPECT_DOUBLE_EQ(value("symcoeff", "0/1"), 1.0);
    EXPECT_DOUBLE_EQ(value("discoeff", "0/0"), 0.0);  // never a tree with itself
    // With the pectinate maximum a bush lies between binary trees.
    double p = value("symcoeffp", "0/2");
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 1.0);
    EXPECT_DOUBLE_EQ(value("grpdist", "0/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("agrpdist", "0/1"), 0.0);
    EXPECT_DOUBLE_EQ(value("grpdist", "0;"), 0.0);
    // An error in the worker ends the call, and the option text is no longer the input.
    std::string printed = test::error_of([] { value("rfdist", "-0 1 2"); });
    EXPECT_NE(printed.find("First tree list contains no trees!"), std::string::npos);
}

TEST(TaxonStability, InferenceInAdvanceGivesThePlainValues) {
    compare_guard guard;
    static std::vector<double> row;
    printable_floats = [](int from, int to, double* values) {
        row.assign(values + from, values + to);
        return 1;
    };
    std::mt19937 rng(135);
    for (int round = 0; round < 12; ++round) {
        int n = 6 + static_cast<int>(rng() % 14);
        int count = 2 + static_cast<int>(rng() % 4);
        std::string base = random_newick(n, rng), trees;
        for (int k = 0; k < count; ++k)
            trees += (k ? " * " : "") + (k % 2 ? random_newick(n, rng) : base);
        test::load_named_trees(n, trees);
        bool done;
        test::run_handler(cmd_tcomp, "!;", &done);
        ASSERT_TRUE(done);
        std::vector<double> plain = row;
        test::run_handler(cmd_tcomp, "! &;", &done);
        ASSERT_TRUE(done);
        ASSERT_EQ(row.size(), plain.size());
        for (size_t t = 0; t < row.size(); ++t) EXPECT_NEAR(row[t], plain[t], 1e-12) << trees;
    }
    // One resolved tree: every taxon 1 in both measures.
    test::load_named_trees(6, "(t0 (t1 (t2 (t3 (t4 t5)))))");
    bool done;
    for (const char* options : {"!;", "!!;"}) {
        test::run_handler(cmd_tcomp, options, &done);
        ASSERT_TRUE(done);
        for (double v : row) EXPECT_DOUBLE_EQ(v, 1.0);
    }
}

}  // namespace
