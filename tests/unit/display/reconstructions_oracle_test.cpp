// "recons" against the exhaustive enumerator of reconstructions.
// Plan:
// - random matrices of 5 to 8 taxa (non-additive characters of three and two states, an
//   additive one with only states 0 and 2 present, a step matrix of three states with random
//   costs; polymorphic and missing cells) and random trees with and without polytomies;
// - "recons" of each character on each tree, its drawings collected through connected tree
//   tags: the states of the internal nodes in the drawings are exactly the distinct internal
//   parts of the most parsimonious assignments (tests/unit/state_assignments.h), each drawn
//   once, in increasing lexicographic order along the internal nodes taken from the root
//   breadth-first, and numbered from 0.
#include "data/costs.h"
#include "data/data.h"
#include "random_tree.h"
#include "state_assignments.h"
#include "test_support.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Taxa t0 ..; character 0 non-additive (states 0-2), 1 non-additive (0-1), 2 additive with
// states 0 and 2 only, 3 a step matrix (0-2) with random costs.
std::string recons_matrix(std::mt19937& rng, int taxa, std::string* settings) {
    std::ostringstream text;
    text << "4 " << taxa << "\n";
    for (int t = 0; t < taxa; ++t) {
        text << "t" << t << " ";
        for (int c = 0; c < 4; ++c) {
            const int r = static_cast<int>(rng() % 100);
            if (r < 8) {
                text << "?";
                continue;
            }
            if (c == 2) {
                text << (r < 16 ? "[02]" : rng() % 2 ? "2" : "0");
                continue;
            }
            const int states = c == 1 ? 2 : 3;
            const int a = static_cast<int>(rng() % static_cast<unsigned>(states));
            if (r < 16 && states == 3)
                text << "[" << a << (a + 1) % states << "]";
            else
                text << a;
        }
        text << "\n";
    }
    text << ";\n";
    std::ostringstream set;
    set << "ccode + 2; costs 3 =";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) set << " " << i << ">" << j << " " << 1 + static_cast<int>(rng() % 3);
    set << "; ccode ( 3; ";
    *settings = set.str();
    return text.str();
}

// The enumerator's problem for character c on stored tree t, over the character's states.
test::state_assignment_problem recons_problem(const std::vector<int32_t>& tree, int c) {
    const char_code_rec& cc = charcodes[c];
    test::state_assignment_problem p;
    p.tree = tree;
    p.root = nt;
    p.states = static_cast<int>(cc.num_states);
    p.cost.assign(static_cast<size_t>(p.states), std::vector<int>(static_cast<size_t>(p.states)));
    for (int i = 0; i < p.states; ++i)
        for (int j = 0; j < p.states; ++j)
            p.cost[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                cc.sankoff ? cost_of(c, i, j) : cc.additive ? std::abs(i - j) : i != j;
    const uint32_t all = (1u << p.states) - 1;
    for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c) & all;
        p.cells.push_back(cell ? cell : all);
    }
    return p;
}

// The states of the internal nodes (nt up) in each drawing, read from the tags: one "/"
// separated entry per drawing.
std::vector<std::vector<int>> drawn_reconstructions(int internal) {
    std::vector<std::vector<int>> drawn;
    for (int k = 0; k < internal; ++k) {
        std::stringstream tag(txtrmsg[nt + k]);
        std::string entry;
        for (size_t d = 0; std::getline(tag, entry, '/'); ++d) {
            if (drawn.size() <= d) drawn.emplace_back(static_cast<size_t>(internal), -1);
            drawn[d][static_cast<size_t>(k)] = std::atoi(entry.c_str());
        }
    }
    return drawn;
}

class Reconstructions : public ::testing::Test {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        bool ok;
        test::run_commands("ttags - ;", &ok);
        if (datonlytag) wipe_data();
    }
};

TEST_F(Reconstructions, DrawEveryMostParsimoniousReconstructionOnceInOrder) {
    std::mt19937 rng(20261213);
    int compared = 0, several = 0;
    for (int round = 0; round < 10; ++round) {
        const int taxa = 5 + round % 4;
        std::string settings;
        const std::string matrix = recons_matrix(rng, taxa, &settings);
        test::read_matrix(matrix.c_str(), 2);
        std::string trees;
        for (int k = 0; k < 3; ++k)
            trees += test::random_tree_text(rng, taxa, k > 0) + (k < 2 ? " * " : ";");
        bool ok;
        std::string out = test::run_commands(settings + "tread " + trees, &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_EQ(trees_in_mem, 3);
        for (int t = 0; t < trees_in_mem; ++t) {
            std::vector<int32_t> tree(mem_tree[t], mem_tree[t] + nodz);
            for (int32_t& v : tree) v &= 0x7FFFFFFF;
            const int internal = tree[static_cast<size_t>(nt)] - nt;
            std::vector<int32_t> order(static_cast<size_t>(nodz));
            descendant_list(order.data(), tree.data(), nt, nt);
            for (int c = 0; c < nc; ++c) {
                const test::state_assignment_problem p = recons_problem(tree, c);
                if (p.states < 2) continue;
                std::set<std::vector<int>> expected;
                for (const auto& a : test::most_parsimonious_assignments(p, nullptr))
                    expected.emplace(a.begin() + nt, a.begin() + nt + internal);
                // The tags hold about 60 drawings of one state each.
                if (expected.size() > 50) continue;
                std::ostringstream cmd;
                cmd << "ttags - ; ttags ( ; recons " << t << " / " << c << " ; ttags ) ;";
                out = test::run_commands(cmd.str(), &ok);
                ASSERT_TRUE(ok) << out;
                const auto drawn = drawn_reconstructions(internal);
                const std::set<std::vector<int>> got(drawn.begin(), drawn.end());
                const std::string where = "round " + std::to_string(round) + ", tree " +
                                          std::to_string(t) + ", char. " + std::to_string(c) +
                                          "\n" + matrix + settings + "\n" + trees;
                EXPECT_EQ(got, expected) << where;
                EXPECT_EQ(got.size(), drawn.size()) << "a reconstruction drawn twice: " << where;
                // Lexicographic order along the internal nodes from the root breadth-first.
                auto along = [&](const std::vector<int>& r) {
                    std::vector<int> v;
                    for (int k = 0; k < internal; ++k)
                        v.push_back(r[static_cast<size_t>(order[static_cast<size_t>(k)] - nt)]);
                    return v;
                };
                for (size_t d = 1; d < drawn.size(); ++d)
                    EXPECT_LT(along(drawn[d - 1]), along(drawn[d])) << where;
                const std::string first = "Tree " + std::to_string(t) + ", char. " +
                                          std::to_string(c) + ", reconstruction 0";
                EXPECT_EQ(std::string(globaltitle).substr(0, first.size()), first) << where;
                ++compared;
                several += drawn.size() > 1;
            }
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(several, 40);
}

}  // namespace
