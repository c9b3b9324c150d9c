// State super-sets on the consensus against sets found by clade.
// Plan: random matrices of 6 to 8 taxa (non-additive and additive characters, polymorphic and
// missing cells) and three random trees that share a clade of three taxa (and, at times,
// others), with and without polytomies, uncollapsed:
// - the groups of consensus_groups' tree are exactly the clades common to the chosen trees,
//   and the node consensus_corresponding_node gives in each tree holds the same taxa;
// - after "map [", the row of every internal node of the consensus holds, for every
//   character, the union of the final sets ("map" of each tree alone) of the nodes holding
//   that clade in the chosen trees; with a tree list, only the listed trees count.
#include "data/data.h"
#include "display/consensus_sets.h"
#include "random_tree.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The taxa below every node of a tree, as bits.
std::vector<uint32_t> clades_of(const int32_t* tree) {
    const int used = tree[nt] & 0x7FFFFFFF;
    std::vector<uint32_t> below(static_cast<size_t>(used), 0);
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        for (int v = t;; v = tree[v] & 0x7FFFFFFF) {
            below[static_cast<size_t>(v)] |= 1u << t;
            if (v == nt) break;
        }
    }
    return below;
}

std::string supersets_matrix(std::mt19937& rng, int taxa) {
    std::ostringstream text;
    text << "4 " << taxa << "\n";
    for (int t = 0; t < taxa; ++t) {
        text << "t" << t << " ";
        for (int c = 0; c < 4; ++c) {
            const int r = static_cast<int>(rng() % 100);
            const int a = static_cast<int>(rng() % 4);
            if (r < 8)
                text << "?";
            else if (r < 16)
                text << "[" << a << (a + 2) % 4 << "]";
            else
                text << a;
        }
        text << "\n";
    }
    text << ";\n";
    return text.str();
}

// A random tree of taxa t0 .. t(n-1) in which t(n-3), t(n-2) and t(n-1) form a clade.
std::string tree_with_clade(std::mt19937& rng, int n, bool polytomies) {
    std::string inner = test::random_tree_text(rng, 3, false);
    inner = std::regex_replace(inner, std::regex("t([0-9])"), "u$1");
    for (int k = 0; k < 3; ++k)
        inner = std::regex_replace(inner, std::regex("u" + std::to_string(k)),
                                   "t" + std::to_string(n - 3 + k));
    std::string outer = test::random_tree_text(rng, n - 2, polytomies);
    return std::regex_replace(outer, std::regex("t" + std::to_string(n - 3) + "\\b"), inner);
}

class ConsensusSets : public ::testing::Test {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        bool ok;
        test::run_commands("collapse 3 ;", &ok);
        if (datonlytag) wipe_data();
    }
};

TEST_F(ConsensusSets, SuperSetsAreUnionsOfTheFinalSetsOfEachCommonClade) {
    std::mt19937 rng(1213);
    int groups_checked = 0;
    for (int round = 0; round < 12; ++round) {
        const int taxa = 6 + round % 3;
        const std::string matrix = supersets_matrix(rng, taxa);
        test::read_matrix(matrix.c_str(), 2);
        std::string trees;
        for (int k = 0; k < 3; ++k)
            trees += tree_with_clade(rng, taxa, k == 2) + (k < 2 ? " * " : ";");
        bool ok;
        std::string out =
            test::run_commands("ccode + 1; collapse none; tread " + trees, &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_EQ(trees_in_mem, 3);
        // The final sets of every clade of every tree.
        std::vector<std::map<uint32_t, std::vector<uint32_t>>> finals(3);
        for (int t = 0; t < 3; ++t) {
            out = test::run_commands("map " + std::to_string(t) + " ;", &ok);
            ASSERT_TRUE(ok) << out;
            const std::vector<uint32_t> clades = clades_of(mem_tree[t]);
            for (int v = nt; v < mem_tree[t][nt]; ++v)
                for (int c = 0; c < nc; ++c)
                    finals[static_cast<size_t>(t)][clades[static_cast<size_t>(v)]].push_back(
                        cell_at(v, c));
        }
        // All three trees, then the first two.
        for (int listed = 3; listed >= 2; --listed) {
            const std::string list = listed == 3 ? "" : "0 1";
            out = test::run_commands("map [ " + list + " ;", &ok);
            ASSERT_TRUE(ok) << out;
            std::vector<std::vector<uint32_t>> rows;
            for (int v = nt; v < nodz; ++v) {
                rows.emplace_back();
                for (int c = 0; c < nc; ++c) rows.back().push_back(cell_at(v, c));
            }
            std::vector<uint8_t> flags(3, 0);
            for (int t = 0; t < listed; ++t) flags[static_cast<size_t>(t)] = 1;
            consensus_groups_rec g;
            consensus_groups(g, flags.data());
            // The common clades, and those of the consensus.
            std::set<uint32_t> common;
            for (const auto& [clade, sets] : finals[0]) {
                bool everywhere = true;
                for (int t = 1; t < listed; ++t)
                    everywhere = everywhere && finals[static_cast<size_t>(t)].count(clade);
                if (everywhere) common.insert(clade);
            }
            const std::vector<uint32_t> cons = clades_of(g.tree);
            std::set<uint32_t> found;
            for (int x = nt; x < g.tree[nt]; ++x) found.insert(cons[static_cast<size_t>(x)]);
            EXPECT_EQ(found, common) << matrix << trees;
            EXPECT_TRUE(common.count((1u << (taxa - 1)) | (1u << (taxa - 2)) | (1u << (taxa - 3))));
            for (int x = nt; x < g.tree[nt]; ++x) {
                const uint32_t clade = cons[static_cast<size_t>(x)];
                for (int t = 0; t < listed; ++t) {
                    consensus_groups_tree(g, mem_tree[t]);
                    const int u = consensus_corresponding_node(g, mem_tree[t], x);
                    EXPECT_EQ(clades_of(mem_tree[t])[static_cast<size_t>(u)], clade);
                }
                for (int c = 0; c < nc; ++c) {
                    uint32_t join = 0;
                    for (int t = 0; t < listed; ++t)
                        join |= finals[static_cast<size_t>(t)][clade][static_cast<size_t>(c)];
                    EXPECT_EQ(rows[static_cast<size_t>(x - nt)][static_cast<size_t>(c)], join)
                        << "node " << x << ", char. " << c << "\n" << matrix << trees;
                }
                ++groups_checked;
            }
        }
    }
    EXPECT_GT(groups_checked, 40);
}

}  // namespace
