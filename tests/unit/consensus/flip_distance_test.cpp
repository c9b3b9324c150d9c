// The flip distance. Plan: a table of single characters on one rooted five-taxon tree, each
// unweighted and with costs 2/3 and 0/0 (a group of the tree, a singleton, all zeros with and
// without a missing cell, a polymorphic cell, the root's side never a candidate); a taxon
// absent from the tree costs nothing; random trees (some taxa left out) and random characters
// against a brute force that reads the groups from the ancestor vector; the refusals (no data;
// an active character with a third state, of Sankoff type or continuous, measured once it is
// inactive) and the switch-off of temporary collapsing.
#include "consensus/consensus.h"
#include "consensus/flip_distance.h"
#include "data/data.h"
#include "random_tree.h"
#include "test_support.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <random>

using namespace zem;

namespace {

struct flip_guard {
    int collapse = (test::init(), collapse_consensuses);
    ~flip_guard() {
        collapse_consensuses = collapse;
        bool ok;
        test::run_commands("keep 0;", &ok);
    }
};

// Reads a matrix of five taxa A-E and the tree (A (B (C (D E)))); returns tree 0.
int32_t* five_taxa(const std::string& rows) {
    bool ok;
    std::string out = test::run_commands("xread 'flip' " + rows + " ; collapse none; " +
                                             "tread (A (B (C (D E)))) ;",
                                         &ok);
    EXPECT_TRUE(ok) << out;
    return mem_tree[0];
}

std::string one_char(const char* cells) {
    static const char* names[] = {"A", "B", "C", "D", "E"};
    std::string s = "1 5";
    for (int t = 0; t < 5; ++t) s += std::string(" ") + names[t] + " " + cells[t];
    return s;
}

TEST(FlipDistance, SingleCharactersOnOneTree) {
    flip_guard guard;
    struct row {
        const char* cells;
        int plain, weighted;  // unweighted, and with 0->1 costing 2, 1->0 costing 3
    } rows[] = {
        {"00011", 0, 0},  // the group DE
        {"00111", 0, 0},  // the group CDE
        {"01000", 0, 0},  // a singleton
        {"00000", 1, 3},  // a singleton must flip to 0... its taxon in state 0 inside
        {"0000?", 0, 0},  // ...unless it is the missing one
        {"10100", 1, 2},  // A and C: one of them is outside its singleton
        {"11000", 1, 2},  // A and B: the root's other side {A} is no group of B's
        {"01111", 0, 0},  // the ingroup
        {"10000", 0, 0},  // the outgroup alone
        {"1?011", 1, 2},  // B unknown: DE plus A in state 1 outside
        {"11100", 2, 4},  // ABC: two of the three stay outside a singleton
        {"11111", 1, 2},  // the root's group is no candidate: A flips out of BCDE
    };
    for (const row& r : rows) {
        int32_t* tree = five_taxa(one_char(r.cells));
        EXPECT_EQ(flip_distance(tree, -1, 0), r.plain) << r.cells;
        EXPECT_EQ(flip_distance(tree, 2, 3), r.weighted) << r.cells;
        EXPECT_EQ(flip_distance(tree, 0, 0), 0) << r.cells;
    }
    // The characters add up.
    int32_t* tree = five_taxa("3 5 A 000 B 100 C 100 D 111 E 011");
    EXPECT_EQ(flip_distance(tree, -1, 0), 1);  // BCD lacks E; D and DE are there
}

// Groups and singletons from the ancestor vector, each character's cheapest candidate.
int brute_flip(const int32_t* tree, const std::vector<std::string>& cols, int j, int k) {
    std::vector<std::vector<bool>> cands;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        std::vector<bool> in(static_cast<size_t>(nt), false);
        for (int t = 0; t < nt; ++t) {
            if (tree[t] == 0) continue;
            for (int a = tree[t]; a != nt; a = tree[a])
                if (a == v) in[static_cast<size_t>(t)] = true;
        }
        cands.push_back(in);
    }
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        std::vector<bool> in(static_cast<size_t>(nt), false);
        in[static_cast<size_t>(t)] = true;
        cands.push_back(in);
    }
    int total = 0;
    for (const std::string& col : cols) {
        int best = 100000000;
        for (const auto& in : cands) {
            int cost = 0;
            for (int t = 0; t < nt; ++t) {
                const char s = col[static_cast<size_t>(t)];
                if (tree[t] == 0 || s == '?') continue;
                const bool inside = in[static_cast<size_t>(t)];
                if (s == '1' && !inside) cost += j < 0 ? 1 : j;
                if (s == '0' && inside) cost += j < 0 ? 1 : k;
            }
            best = std::min(best, cost);
        }
        total += best;
    }
    return total;
}

TEST(FlipDistance, RandomTreesAgainstBruteForce) {
    flip_guard guard;
    std::mt19937 rng(40);
    for (int round = 0; round < 30; ++round) {
        const int n = 5 + static_cast<int>(rng() % 30), chars = 6;
        std::vector<std::string> cols(chars);
        for (auto& col : cols)
            for (int t = 0; t < n; ++t) col += "0011?"[rng() % 5];
        std::string text = "xread 'rand' " + std::to_string(chars) + " " + std::to_string(n);
        for (int t = 0; t < n; ++t) {
            text += " T" + std::to_string(t) + " ";
            for (const auto& col : cols) text += col[static_cast<size_t>(t)];
        }
        bool ok;
        std::string out = test::run_commands(text + " ; collapse none;", &ok);
        ASSERT_TRUE(ok) << out;
        // Some taxa (never the outgroup) left out of the tree.
        for (int t = 1; t < n; ++t) taxact[t] = rng() % 5 != 0;
        std::vector<int32_t> tree = test::random_binary_tree(rng);
        for (int t = 0; t < n; ++t) taxact[t] = 1;
        const int j = static_cast<int>(rng() % 4), k = static_cast<int>(rng() % 4);
        EXPECT_EQ(flip_distance(tree.data(), -1, 0), brute_flip(tree.data(), cols, -1, 0));
        EXPECT_EQ(flip_distance(tree.data(), j, k), brute_flip(tree.data(), cols, j, k));
    }
}

std::string flip_error(const int32_t* tree) {
    static const int32_t* held;
    held = tree;
    return test::error_of([] { flip_distance(held, -1, 0); });
}

TEST(FlipDistance, RefusalsAndTemporaryCollapsing) {
    flip_guard guard;
    // Each active character must be a plain 0/1 one: the refusal names the first that is not;
    // once it is made inactive the rest is measured.
    struct row {
        const char *before, *rows, *settings;
        int refused, distance;
    } rows[] = {
        {";", "2 5 A 00 B 01 C 02 D 11 E 11", ";", 1, 0},           // a third state
        {";", "2 5 A 00 B 01 C 01 D 11 E 11", "ccode ( 1;", 1, 0},  // Sankoff with 0/1 only
        {"nstates 32;",
         "2 5\n&[cont]\nA 0\nB 1\nC 1\nD 0.5\nE 1\n&[num]\nA 0\nB 1\nC 0\nD 1\nE 1\n", ";", 0,
         1},  // continuous
    };
    bool ok;
    for (const row& r : rows) {
        test::run_commands(r.before, &ok);
        int32_t* tree = five_taxa(r.rows);
        test::run_commands(r.settings, &ok);
        EXPECT_EQ(flip_error(tree), "Flip distance is to binary, non-sankoff matrices (char. " +
                                        std::to_string(r.refused) + ") \n \n")
            << r.rows << " " << r.settings;
        test::run_commands("ccode ] " + std::to_string(r.refused) + ";", &ok);
        EXPECT_EQ(flip_distance(tree, -1, 0), r.distance) << r.rows << " " << r.settings;
    }
    test::run_commands("nstates 16;", &ok);
    int32_t* tree = five_taxa("2 5 A 00 B 01 C 01 D 11 E 11");
    collapse_consensuses = 1;
    flip_distance(tree, -1, 0);
    EXPECT_EQ(collapse_consensuses, 0);
    test::run_commands("xwipe;", &ok);
    EXPECT_EQ(flip_error(tree), "Must read data before Calculating flip distances \n \n");
}

}  // namespace
