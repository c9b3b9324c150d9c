// Auto-weighted optimization of characters of 4 and 5 states with a defined ancestral state
// (the outgroup's, "ancstates"), against a brute force that gives the root only ancestral
// states. Random trees of 6 and 7 taxa, non-additive, additive and step-matrix characters
// with missing cells. With the state-set restrictions lifted ("slfwt exops 17 setlim 17") the score equals
// the constrained minimum whenever some best assignment has no kind of change more than twice;
// with the default restrictions it is never below it. Either way the root's reconstructed
// states are ancestral ones, and the tree score is the weighted sum of the character scores.
#include "data/data.h"
#include "engine/engine.h"
#include "random_tree.h"
#include "test_support.h"
#include "weights/autowt.h"
#include "autowt_fixture.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

double implied(int n) { return n <= 2 ? n : 2 + (n - 2) * 3.0 / (3.0 + n - 2); }

struct least {
    double score = 1e30;
    bool plain = false;  // some best assignment changes no kind more than twice
};

// Every assignment of states to the internal nodes of tree, the root's within anc (0: any).
least constrained_minimum(const std::vector<int32_t>& tree, int c, int s,
                          const std::vector<int>& cost, uint32_t anc) {
    const int root = nt, top = tree[static_cast<size_t>(nt)];
    std::vector<int> state(static_cast<size_t>(top), -1);
    for (int t = 0; t < nt; ++t) {
        uint32_t x = cell_at(t, c);
        if (x != MISSING && x != charcodes[c].states_present && std::popcount(x) == 1)
            state[static_cast<size_t>(t)] = std::countr_zero(x);
    }
    least best;
    long total = 1;
    for (int v = root; v < top; ++v) total *= s;
    for (long code = 0; code < total; ++code) {
        long k = code;
        for (int v = root; v < top; ++v, k /= s) state[static_cast<size_t>(v)] = static_cast<int>(k % s);
        if (anc && !(anc >> state[static_cast<size_t>(root)] & 1u)) continue;
        int counts[16][16] = {};
        for (int v = 0; v < top; ++v) {
            if (v == root || (v < nt && tree[static_cast<size_t>(v)] == 0)) continue;
            int i = state[static_cast<size_t>(tree[static_cast<size_t>(v)])];
            int j = state[static_cast<size_t>(v)];
            if (j >= 0 && i != j) ++counts[i][j];
        }
        double score = 0;
        int most = 0;
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j)
                if (counts[i][j]) {
                    score += cost[static_cast<size_t>(i * s + j)] * implied(counts[i][j]);
                    most = std::max(most, counts[i][j]);
                }
        if (score < best.score - 1e-9) best = {score, most <= 2};
        else if (score < best.score + 1e-9 && most <= 2) best.plain = true;
    }
    return best;
}

uint32_t ancestral_set(int c) {
    uint32_t a = celldim == 1 ? ancstates1[c] : celldim == 2 ? ancstates[c] : ancstates4[c];
    return a == MISSING ? 0 : a & 0xffffu;
}

}  // namespace

TEST_F(AutoWeighted, AncestralStatesBoundTheRootAgainstBruteForce) {
    std::mt19937 rng(20261217);
    int compared = 0, equal_checked = 0, restricted = 0;
    for (int round = 0; round < 16; ++round) {
        const int taxa = 6 + round % 2, chars = 5;
        std::vector<int> states;
        std::vector<int> kind;  // 0 non-additive, 1 additive, 2 step-matrix
        std::vector<std::vector<int>> costs;
        std::vector<std::string> rows(static_cast<size_t>(taxa));
        for (int c = 0; c < chars; ++c) {
            const int s = 4 + static_cast<int>(rng() % 2);
            states.push_back(s);
            kind.push_back(static_cast<int>(rng() % 3));
            // Every state appears once at a random taxon (never the outgroup, whose state is
            // the ancestral one and should vary); the other cells are random or missing.
            std::vector<int> order(static_cast<size_t>(taxa - 1));
            std::iota(order.begin(), order.end(), 1);
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<std::string> cell(static_cast<size_t>(taxa));
            for (int t = 0; t < taxa; ++t)
                cell[static_cast<size_t>(t)] =
                    t > 0 && rng() % 6 == 0 ? "?" : std::to_string(rng() % static_cast<unsigned>(s));
            for (int i = 0; i < s; ++i) cell[static_cast<size_t>(order[static_cast<size_t>(i)])] = std::to_string(i);
            for (int t = 0; t < taxa; ++t) rows[static_cast<size_t>(t)] += " " + cell[static_cast<size_t>(t)];
        }
        std::ostringstream m;
        m << "nstates 16; xread\n" << chars << " " << taxa << "\n";
        for (int t = 0; t < taxa; ++t) m << "T" << t << rows[static_cast<size_t>(t)] << "\n";
        m << ";\nancstates";
        for (int c = 0; c < chars; ++c) m << " " << c;
        m << ";\n";
        for (int c = 0; c < chars; ++c) {
            const int s = states[static_cast<size_t>(c)], k = kind[static_cast<size_t>(c)];
            std::vector<int> cost(static_cast<size_t>(s * s));
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j)
                    cost[static_cast<size_t>(i * s + j)] = k == 1 ? std::abs(i - j) : i != j;
            if (k == 1) m << "ccode + " << c << ";\n";
            if (k == 2) {
                // Costs of 1 and 2 between states keep the triangle inequality.
                m << "costs " << c << " =";
                for (int i = 0; i < s; ++i)
                    for (int j = i + 1; j < s; ++j) {
                        const int v = 1 + static_cast<int>(rng() % 2);
                        cost[static_cast<size_t>(i * s + j)] = cost[static_cast<size_t>(j * s + i)] = v;
                        m << " " << i << "/" << j << " " << v;
                    }
                m << "; ccode ( " << c << ";\n";
            }
            costs.push_back(cost);
        }
        const bool exact = round % 2 == 0;
        m << "vodu + 3;" << (exact ? "slfwt exops 17 setlim 17;" : "slfwt exops 5 setlim 4;");
        bool ok;
        std::string out = test::run_commands(m.str(), &ok);
        ASSERT_TRUE(ok && doautowt) << out;
        for (int tr = 0; tr < 3; ++tr) {
            std::vector<int32_t> tree = test::random_binary_tree(rng);
            prepare_optimization();
            const double total = autowt_tree_score(tree.data(), 0);
            double sum = 0;
            for (int c = 0; c < nc; ++c) {
                SCOPED_TRACE(m.str() + " character " + std::to_string(c));
                const int s = states[static_cast<size_t>(c)];
                ASSERT_EQ(static_cast<int>(charcodes[c].num_states), s);
                const uint32_t anc = ancestral_set(c);
                ASSERT_NE(anc, 0u);
                const double got = charcodes[c].score;
                const uint32_t root = cell_at(nt, c) & 0xffffu;
                EXPECT_NE(root, 0u);
                EXPECT_EQ(root & ~anc, 0u) << "root states " << root << " outside " << anc;
                least b = constrained_minimum(tree, c, s, costs[static_cast<size_t>(c)], anc);
                EXPECT_GE(got, b.score - 1e-9);
                if (exact && b.plain) {
                    EXPECT_NEAR(got, b.score, 1e-9);
                    ++equal_checked;
                }
                // The unconstrained minimum lower than the constrained one: the root matters.
                if (constrained_minimum(tree, c, s, costs[static_cast<size_t>(c)], 0).score <
                    b.score - 1e-9)
                    ++restricted;
                sum += got * charcodes[c].weight;
                ++compared;
            }
            EXPECT_NEAR(total, sum, 1e-9);
        }
    }
    EXPECT_GT(equal_checked, compared / 4);
    EXPECT_GT(restricted, 0);
}
