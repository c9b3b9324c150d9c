// The ratchet, drifting and the consensus constraint. Plan: the consensus of two trees without
// group tables has exactly the groups of the group-table strict consensus, for random pairs,
// identical pairs and pairs one taxon move apart; an error inside a ratchet iteration (while the
// weights are changed and the data packed with them) and a stop in the middle of a run give the
// user's weights back, and the searches after them score trees as full optimization does; an
// error inside a drift's perturbation gives the user's suboptimal limits back.
#include "search/mult_support.h"
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "engine/evaluators.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "search/ratchet.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <random>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

class Perturb : public test::MultBase {
protected:
    static std::string run(const std::string& commands, bool* ok = nullptr) {
        return test::run_searches(commands, ok);
    }
    // The groups (terminal sets of internal nodes but the root) of a packed tree.
    static std::set<std::vector<bool>> groups(const tree_vec& t) {
        std::vector<std::vector<bool>> below(static_cast<size_t>(2 * ntax - 1),
                                             std::vector<bool>(static_cast<size_t>(ntax)));
        for (int x = 0; x < ntax; ++x) {
            if (t[x] == 0 && x != 0) continue;
            for (int v = t[x]; v != ntax && v > ntax; v = t[v]) below[v][x] = true;
        }
        std::set<std::vector<bool>> out;
        for (int v = ntax + 1; v < 2 * ntax - 1; ++v)
            if (std::count(below[v].begin(), below[v].end(), true) > 0) out.insert(below[v]);
        return out;
    }
    // Terminal x moved onto the branch above v (x's parent is carried along).
    static void move_taxon(tree_vec& t, int x, int v) {
        const int p = t[x];
        int s = -1;
        for (int u = 0; u < 2 * ntax - 1; ++u)
            if (u != x && u != ntax && t[u] == p) s = u;
        t[s] = t[p];
        t[p] = t[v];
        t[v] = p;
    }
    static std::vector<uint32_t> weights() {
        std::vector<uint32_t> w;
        for (int c = 0; c < nc; ++c) w.push_back(charcodes[c].weight);
        return w;
    }
    // The score of the summary "Saved N trees of score S"; -1 if none.
    static double saved_score(const std::string& out) {
        const size_t at = out.find("trees of score ");
        return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 15);
    }
    void expect_stored_trees_score(double best) {
        std::vector<tree_vec> trees = test::kept_trees();
        ASSERT_FALSE(trees.empty());
        for (double s : full_scores(trees)) EXPECT_EQ(s, best);
    }
};

TEST_F(Perturb, LowMemoryConsensusOfTwoHasTheGroupsOfTheStrictConsensus) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    std::mt19937 rng(11);
    const int n = 2 * ntax - 1;
    for (int round = 0; round < 60; ++round) {
        tree_vec a = packed(random_tree(rng));
        const int kind = round % 4;  // a random pair, the same tree, one or two moves apart
        tree_vec b = kind == 0 ? packed(random_tree(rng)) : a;
        // Pairs one or two taxon moves apart share most of their groups.
        for (int m = 0; m < kind - 1; ++m) {
            std::uniform_int_distribution<int> taxon(1, ntax - 1), node(0, n - 1);
            const int x = taxon(rng);
            if (b[x] == ntax) continue;
            int v;
            do v = node(rng);
            while (v == ntax || v == x || v == b[x]);
            move_taxon(b, x, v);
        }
        tree_vec low(static_cast<size_t>(nodz) + 1, 0), table(static_cast<size_t>(nodz) + 1, 0);
        const int32_t* pair[2] = {a.data(), b.data()};
        consensus_of_two_lowmem(pair, low.data());
        {
            // As the search imposes it: groups of the trees as they stand, not collapsed.
            const int saved_nt = nt, saved_nodz = nodz, saved_collapse = collapse_consensuses;
            collapse_consensuses = 0;
            nt = ntax;
            nodz = n;
            int32_t* both[2] = {a.data(), b.data()};
            strict_consensus_standard(both, table.data(), 2, nullptr, nullptr, 0);
            nt = saved_nt;
            nodz = saved_nodz;
            collapse_consensuses = saved_collapse;
        }
        EXPECT_EQ(groups(low), groups(table)) << "round " << round;
        EXPECT_EQ(low[ntax], table[ntax]) << "round " << round;
        if (kind == 1) {
            EXPECT_EQ(groups(low), groups(a));
        }
    }
}

int allocations_left = 0;
void fail_inside_ratchet(uint64_t, uint64_t) {
    if (!search_recover_hook || --allocations_left > 0) return;
    ram_take_observer = nullptr;
    error_exit("Stopped inside the ratchet");
}
void stop_inside_ratchet(uint64_t, uint64_t) {
    if (search_recover_hook && --allocations_left == 0) userstop = 3;
}

TEST_F(Perturb, RatchetGivesTheWeightsBackAfterAnErrorOrAStop) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    set_weights(test::weighting::individual);
    const std::vector<uint32_t> user = weights();
    run("rseed 3; mult=replications 1 hold 1;");
    // Allocations happen while the data are packed again, twice an iteration: the error comes
    // in the middle of a run, under changed weights or right after them.
    for (int at : {40, 75, 130}) {
        SCOPED_TRACE(at);
        allocations_left = at;
        ram_take_observer = fail_inside_ratchet;
        bool ok = true;
        std::string out = run("ratchet=iterations 20;", &ok);
        ram_take_observer = nullptr;
        EXPECT_NE(out.find("Stopped inside the ratchet"), std::string::npos) << out;
        EXPECT_EQ(weights(), user);
        EXPECT_EQ(search_recover_hook, nullptr);
        out = run("ratchet=iterations 3;");
        EXPECT_EQ(weights(), user);
        expect_stored_trees_score(saved_score(out));
    }
    allocations_left = 60;
    ram_take_observer = stop_inside_ratchet;
    std::string out = run("ratchet=iterations 20;");
    ram_take_observer = nullptr;
    EXPECT_NE(out.find("Search was interrupted..."), std::string::npos) << out;
    EXPECT_EQ(weights(), user);
    expect_stored_trees_score(saved_score(out));
    userstop = 0;
}

int rfd_calls = 0;
double failing_rfd(int, int) {
    if (++rfd_calls == 3) error_exit("Stopped inside drifting");
    return 0;
}

TEST_F(Perturb, DriftGivesTheSuboptimalLimitsBackAfterAnError) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    run("rseed 3; mult=replications 1 hold 1;");
    suboptimal = 0;
    relative_suboptimal = 0.5;
    // The packing stays under the search lock, so the evaluator set is not installed again.
    const relative_fit_difference_fn own = relative_fit_difference;
    relative_fit_difference = failing_rfd;
    rfd_calls = 0;
    bool ok = true;
    std::string out = run("drift=iterations 6 noequals fitdiff 3 rfitdiff 0.9;", &ok);
    relative_fit_difference = own;
    EXPECT_NE(out.find("Stopped inside drifting"), std::string::npos) << out;
    EXPECT_EQ(rfd_calls, 3);
    EXPECT_EQ(suboptimal, 0);
    EXPECT_EQ(relative_suboptimal, 0.5);
    EXPECT_EQ(search_recover_hook, nullptr);
    relative_suboptimal = 0;
    out = run("drift=iterations 3 equals fitdiff 1 rfitdiff 0.2;");
    expect_stored_trees_score(saved_score(out));
}

}  // namespace
