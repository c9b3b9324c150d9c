// Triplet tables. Plan: trees reduced to chosen representatives keep exactly the
// representatives' groups; the threshold of a common triplet (all trees at 100, 7 of 10 at
// 60); a triplet unresolved in one tree is not common at 100; the one-bit table at 100 and the
// two-bit table with inference give the same values, with removed representatives and
// untouchable ones; the worst-value cut and its ties.
#include "consensus/triplet_tables.h"
#include "interp/arena.h"
#include "named_trees.h"
#include "test_support.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <random>

using namespace zem;

namespace {

struct tables_guard {
    bool ready = (test::init(), true);
    char* mark = ram_low_mark();
    ~tables_guard() {
        ram_release_low(mark);
        worst_count = 0;
        untouchable = nullptr;
    }
};

// Reduced trees of the listed taxa over all stored trees.
void reduce(const std::vector<int>& reps) {
    std::vector<int8_t> flags(static_cast<size_t>(nt), 0);
    for (int t : reps) flags[static_cast<size_t>(t)] = 1;
    tree_count = trees_in_mem;
    alloc_triplet_tables(static_cast<int>(reps.size()), 1, 0);
    reduce_trees_to_reps(flags.data(), mem_tree, trees_in_mem, nullptr);
}

TEST(TripletTables, ReducedTreesKeepTheRepresentativesGroups) {
    test::init();
    test::load_named_trees(8,
                           "(t0 ((t1 t2) ((t3 t4) (t5 (t6 t7))))) * ((t0 t1) (t2 t3 t4 t5 t6 t7))");
    tables_guard guard;
    reduce({1, 3, 4, 6});
    ASSERT_EQ(rep_count, 4);
    EXPECT_EQ(rep_taxa[2], 4);
    EXPECT_EQ(rep_of_taxon[4], 2);
    EXPECT_EQ(rep_of_taxon[0], -1);
    // Tree 0 on t1 t3 t4 t6: (t1 ((t3 t4) t6)); tree 1: (t1 (t3 t4 t6)).
    int saved = nt;
    nt = 4;
    std::vector<int32_t> r0(reduced_trees[0], reduced_trees[0] + 7);
    std::vector<int32_t> r1(reduced_trees[1], reduced_trees[1] + 7);
    EXPECT_EQ(r0[4], 7);
    EXPECT_EQ(test::clusters(r0), (std::multiset<uint64_t>{0xF, 0xE, 0x6}));
    EXPECT_EQ(r1[4], 6);
    EXPECT_EQ(test::clusters(r1), (std::multiset<uint64_t>{0xF, 0xE}));
    nt = saved;
}

TEST(TripletTables, ThresholdsOfCommonTriplets) {
    test::init();
    std::string ten;
    for (int k = 0; k < 10; ++k)
        ten += std::string(k ? " * " : "") + (k < 7 ? "(t0 ((t1 t2) t3))" : "(t0 (t1 (t2 t3)))");
    test::load_named_trees(4, ten);
    tables_guard guard;
    reduce({1, 2, 3});
    mark_common_triplets(60);
    EXPECT_EQ(trip_threshold, 7);
    EXPECT_EQ(triplet_table[0] & 1u, 1u);
    triplet_table[0] = 0;
    mark_common_triplets(100);
    EXPECT_EQ(trip_threshold, 10);
    EXPECT_EQ(triplet_table[0] & 1u, 0u);
    rep_pc_values(3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(rep_values[r], 0.0);
}

TEST(TripletTables, InferenceGivesTheCommonTriplets) {
    test::init();
    std::mt19937 rng(142);
    for (int round = 0; round < 10; ++round) {
        int n = 6 + static_cast<int>(rng() % 10);
        // Trees that share most groups: a base and copies with two taxa swapped.
        std::vector<std::string> names;
        for (int t = 0; t < n; ++t) names.push_back("t" + std::to_string(t));
        auto newick = [&](std::vector<std::string> parts) {
            while (parts.size() > 1) {
                size_t k = parts.size() > 2 && rng() % 4 == 0 ? 3 : 2;
                std::string node = "(";
                for (size_t j = 0; j < k; ++j) node += parts[j] + " ";
                parts.erase(parts.begin(), parts.begin() + static_cast<long>(k));
                parts.push_back(node + ")");
            }
            return parts[0];
        };
        std::shuffle(names.begin(), names.end(), rng);
        std::string trees;
        for (int k = 0; k < 3; ++k) {
            std::vector<std::string> p = names;
            if (k) std::swap(p[rng() % p.size()], p[rng() % p.size()]);
            trees += (k ? " * " : "") + newick(p);
        }
        test::load_named_trees(n, trees);
        tables_guard guard;
        std::vector<int8_t> flags(static_cast<size_t>(nt), 1);
        tree_count = trees_in_mem;
        alloc_triplet_tables(n, 1, 0);
        reduce_trees_to_reps(flags.data(), mem_tree, trees_in_mem, nullptr);
        mark_common_triplets(100);
        rep_removed[1] = 1;
        std::vector<uint8_t> keep(static_cast<size_t>(nt), 0);
        keep[2] = 1;
        untouchable = keep.data();
        for (int r = 0; r < n; ++r) rep_child[r] = rep_taxa[r];
        rep_pc_values(n - 1);
        std::vector<double> plain(rep_values, rep_values + n);
        alloc_triplet_tables(n, 0, 1);
        reduce_trees_to_reps(flags.data(), mem_tree, trees_in_mem, nullptr);
        infer_common_triplets(1);
        rep_removed[1] = 1;
        for (int r = 0; r < n; ++r) rep_child[r] = rep_taxa[r];
        rep_pc_values_coded(n - 1);
        EXPECT_EQ(std::vector<double>(rep_values, rep_values + n), plain) << trees;
        EXPECT_EQ(rep_values[1], -1.0);
        EXPECT_EQ(rep_values[2], 1.0);
    }
}

TEST(TripletTables, WorstValueCut) {
    test::init();
    tables_guard guard;
    rep_count = 4;
    rep_values = ram_low_array<double>(4);
    rep_removed = ram_low_array_zero<uint8_t>(4);
    auto cut = [](std::vector<double> v, int n) {
        for (size_t i = 0; i < v.size(); ++i) rep_values[i] = v[i];
        rep_count = static_cast<int>(v.size());
        worst_count = n;
        cut_worst_values();
        return std::vector<double>(rep_values, rep_values + v.size());
    };
    EXPECT_EQ(cut({0.2, 0.5, 0.2, 1.0}, 1), (std::vector<double>{0.2, -1, 0.2, -1}));
    EXPECT_EQ(cut({0.5, 1.0}, 1), (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(cut({0.7, 0.3, 0.5, 0.3}, 2), (std::vector<double>{-1, 0.3, 0.5, 0.3}));
    // A removed representative takes no part and stays as it is.
    rep_removed[0] = 1;
    EXPECT_EQ(cut({0.1, 0.3, 0.5, 0.3}, 1), (std::vector<double>{0.1, 0.3, -1, 0.3}));
}

}  // namespace
