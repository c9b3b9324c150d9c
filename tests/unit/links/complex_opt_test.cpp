// Complexes on whole trees. Plan: on random matrices of one complex and random rooted trees,
// the final sets of every internal node are exactly the recoded states used by some assignment
// of least cost (found exhaustively from the packed cost table and terminal rows), and
// "recons" lists as many reconstructions as there are such assignments; a complex whose
// members all weigh 0 scores 0 under implied weighting, not NaN.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "test_support.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

class ComplexOpt : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        celldim = 2;
        maxstate = 16;
        data_type = 1;
    }
    void TearDown() override {
        dovodu = 0;
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
    }
    static std::string run(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
};

// A matrix of one complex: member 0 decides whether members 1 and 2 apply.
std::string random_case(std::mt19937& gen, int ntax) {
    std::string text = "xlinks=3; xread 3 " + std::to_string(ntax) + " ";
    for (int t = 0; t < ntax; ++t) {
        char a = "01"[gen() % 2];
        std::string row(1, a);
        for (int m = 1; m < 3; ++m) row += a == '0' ? '-' : "01?"[gen() % 3];
        text += "t" + std::to_string(t) + " " + row + " ";
    }
    return text + "; xlinks 0:0 < 1 - > < 2 - >; ";
}

// A random rooted tree with taxon 0 as the root's first child, as parentheses.
std::string random_tree(std::mt19937& gen, int ntax) {
    std::vector<std::string> rest;
    for (int t = 1; t < ntax; ++t) rest.push_back("t" + std::to_string(t));
    while (rest.size() > 1) {
        size_t i = gen() % rest.size();
        std::string a = rest[i];
        rest.erase(rest.begin() + static_cast<long>(i));
        size_t j = gen() % rest.size();
        std::string b = rest[j];
        rest.erase(rest.begin() + static_cast<long>(j));
        rest.push_back("(" + a + " " + b + ")");
    }
    return "(t0 " + rest[0] + ")";
}

// Every assignment of recoded states to the internal nodes, with the terminals at their
// cheapest compatible states; calls visit(cost, states) for each.
void each_assignment(const int32_t* tree, const std::function<void(int64_t, const std::vector<int>&)>& visit) {
    const xnuc_rec& x = xnuc[0];
    const int S = x.num_states, used = tree[nt];
    std::vector<int> internal;
    for (int n = nt; n < used; ++n) internal.push_back(n);
    std::vector<int> at(static_cast<size_t>(nodz), -1);
    std::vector<int> pick(internal.size(), 0);
    for (;;) {
        for (size_t i = 0; i < internal.size(); ++i) at[static_cast<size_t>(internal[i])] = pick[i];
        bool allowed = true;
        if (x.root_flag > 1 && xcost_matrix[0][outgroup][at[static_cast<size_t>(nt)]] != 0)
            allowed = false;
        if (allowed) {
            int64_t cost = 0;
            for (int n = 0; n < used; ++n) {
                if (n == nt || (n < nt && !tree[n])) continue;
                const int a = at[static_cast<size_t>(tree[n])];
                if (n >= nt) {
                    cost += x.cost_rows[a][at[static_cast<size_t>(n)]];
                    continue;
                }
                int64_t best = NUC_IMPOSSIBLE;
                for (int s = 0; s < S; ++s)
                    if (!xcost_matrix[0][n][s]) best = std::min<int64_t>(best, x.cost_rows[a][s]);
                cost += best;
            }
            visit(cost, at);
        }
        size_t i = 0;
        while (i < pick.size() && ++pick[i] == S) pick[i++] = 0;
        if (i == pick.size()) break;
    }
}

TEST_F(ComplexOpt, FinalSetsAndReconstructionsMatchExhaustiveAssignments) {
    std::mt19937 gen(6309);
    int checked = 0;
    for (int round = 0; round < 12; ++round) {
        const int ntax = 4 + static_cast<int>(gen() % 3);
        std::string data = random_case(gen, ntax);
        std::string tree = random_tree(gen, ntax);
        SCOPED_TRACE(data + tree);
        run(data + "tread " + tree + ";");
        prepare_optimization();
        int32_t* t = get_tree(0);
        full_tree_score_final(t);
        const xnuc_rec& x = xnuc[0];
        int64_t least = INT64_MAX;
        each_assignment(t, [&](int64_t c, const std::vector<int>&) { least = std::min(least, c); });
        EXPECT_EQ(least - x.new_state_steps, static_cast<int64_t>(score_in_all_nuclei));
        std::vector<std::set<int>> used(static_cast<size_t>(nodz));
        int count = 0;
        each_assignment(t, [&](int64_t c, const std::vector<int>& at) {
            if (c != least) return;
            ++count;
            for (int n = nt; n < t[nt]; ++n) used[static_cast<size_t>(n)].insert(at[static_cast<size_t>(n)]);
        });
        for (int n = nt; n < t[nt]; ++n) {
            std::set<int> final_set;
            for (int s = 0; s < x.num_states; ++s)
                if ((xmatrix[0][n][s >> 5] >> (s & 31)) & 1u) final_set.insert(s);
            EXPECT_EQ(final_set, used[static_cast<size_t>(n)]) << "node " << n;
        }
        std::string out = run("recons 0 / 0;");
        int listed = 0;
        for (size_t p = out.find(", reconstruction "); p != std::string::npos;
             p = out.find(", reconstruction ", p + 1))
            ++listed;
        EXPECT_GT(count, 0);
        EXPECT_EQ(listed, count);
        ram_unlock(&opttag);
        wipe_data();
        xlinks_allowed = 0;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(ComplexOpt, ZeroWeightComplexScoresNothingUnderImpliedWeights) {
    run("xlinks=3; xread 3 5 a 0-- b 100 c 111 d 110 e 101 ; xlinks 0:0 < 1 - > < 2 - >; "
        "tread (a (b (c (d e))));");
    for (int c = 0; c < 3; ++c) charcodes[c].weight = 0;
    dovodu = 1;
    prepare_optimization();
    ASSERT_EQ(inappnucs, 1);
    EXPECT_EQ(xnuc[0].total_weight, 0);
    double score = full_tree_score(get_tree(0));
    EXPECT_FALSE(std::isnan(score));
    EXPECT_EQ(score, 0.0);
    ram_unlock(&opttag);
}

}  // namespace

// Under extended implied weighting a complex takes one concavity from all its members'
// entries: here member 1 of b ("?" with wings present) covers both states and is missing,
// the 14 other entries (the inapplicable ones included) informative.
TEST_F(ComplexOpt, ExtendedWeightingGivesAComplexOneConcavityFromItsEntries) {
    run("vodu=3; xlinks=3; xread 4 5 a 0--0 b 1?00 c 1110 d 1101 e 1011 ; "
        "xlinks 0:0 < 1 - > < 2 - >; xvodu (=0.5;");
    ASSERT_EQ(inappnucs, 1);
    const double k = concavity_for_weight_ratio(3, 14.5 / 14);
    EXPECT_NEAR(xnuc[0].informative_ratio, 14 / 14.5, 1e-12);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(multik_userk[c], k) << c;
    EXPECT_NE(multik_userk[3], k);
    multik_missfactor = 0.5;
    xdovodu_stat = multik_is_on = 0;
}
