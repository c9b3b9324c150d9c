// TBR swapping on the oracle matrices. Plan: random start trees of every kind of character
// (non-additive, additive, Sankoff with symmetric and asymmetric costs, continuous, mixed)
// under equal weights, weight classes, implied weighting and extended implied weighting (sets,
// constant-weight characters, concavities of their own) are swapped with one tree kept (the
// plain clipping order, a random order, and moves applied with a full re-scoring); the score
// returned is that of the resulting tree by full optimization, and no tree one TBR move away
// (every reconnection of every bisection, built on the unrooted tree and scored by full
// optimization) is better. Then the counts of one cycle on an optimal tree and on three taxa,
// the order of a negative mode (first clip, small clips skipped until an improvement), the
// share of the clips a sister of a parallel TBR takes (with landmarks too), the acceptance
// tolerance and the per-clip count. No self-check message may ever be printed.
#include "engine/packed_score_support.h"
#include "engine/collapse.h"
#include "search/mult.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "trees/renumber.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

using namespace zem;
using test::tree_vec;

namespace {

using test::tree_move;
using test::unrooted_moves;

// Terminals below every node of a rooted vector.
std::vector<int> terminal_counts(const tree_vec& t) {
    std::vector<int> n(static_cast<size_t>(nodz), 0);
    for (int v = 0; v < nt; ++v)
        for (int a = v;; a = t[a]) {
            ++n[static_cast<size_t>(a)];
            if (a == nt) break;
        }
    return n;
}

// The rearrangements one clip of a node with s of the n terminals examines.
uint64_t clip_count(int s, int n) {
    uint64_t moves = static_cast<uint64_t>(std::max(1, 2 * (n - s) - 3));
    if (s >= 2) moves *= static_cast<uint64_t>(2 * s - 3);
    return moves;
}

uint64_t total_rearrangs() { return numrearrangs + 1000000000ull * bigrearrangs; }

tree_vec canonical(tree_vec t) {
    canonical_renumber(t.data());
    return t;
}

class TbrBase : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        reset_settings();
    }
    void TearDown() override {
        reset_settings();
        PackedScoreBase::TearDown();
    }
    static void reset_settings() {
        randomize_clipping_sequence = use_safe_unclip = 0;
        skipclips = 0;
        user_cuts_for_report = 0;
        swapcollapse = 0;
        suboptimal = 0;
        now_being_swapped = -1;
        // "mult" options last: the later tests of the program count on the usual ten
        // replications of up to ten trees.
        mult_replications = mult_hold = 10;
    }
    // Swaps the tree; the printed text must hold no self-check message.
    static double swap(tree_vec& t, int mode) {
        test::capture out;
        const double s = tbr_swap(t.data(), 0, mode);
        std::string text = out.text();
        EXPECT_EQ(text.find("OOpps"), std::string::npos) << text;
        EXPECT_EQ(text.find("Internal error"), std::string::npos) << text;
        return s;
    }
    // Reads the matrix, packs it for a search and swaps a random tree (drawn with the seed) to
    // a local optimum: the swapped tree in packed numbering and the score returned.
    static void swap_random_tree(const char* matrix, unsigned seed, tree_vec* p, double* score) {
        ASSERT_EQ(read_oracle(matrix), "");
        std::mt19937 rng(seed);
        tree_vec start = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        *p = packed(start);
        *score = swap(*p, 0);
    }
};

struct scheme {
    const char* name;
    test::weighting w;
    double k;
    const char* xvodu = nullptr;  // extended implied weighting: the settings made
};

const scheme schemes[] = {
    {"equal", test::weighting::equal, 0},
    {"classes", test::weighting::classes, 0},
    {"implied3", test::weighting::implied, 3},
    {"extended3", test::weighting::implied, 3,
     "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 4 5; xvodu ( 0.2 / 5;"},
};

const char* const matrices[] = {
    "asher_nonadditive", "asher_additive", "oleary_sankoff",
    "dikow_asymmetric",  "continuous",     "mixed_continuous",
};

class TbrOracle : public TbrBase,
                  public ::testing::WithParamInterface<std::tuple<const char*, scheme>> {};

TEST_P(TbrOracle, NoTreeOneMoveAwayIsBetter) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    if (s.xvodu) {
        bool ok;
        std::string printed = test::run_commands(s.xvodu, &ok);
        ASSERT_TRUE(ok && xdovodu_stat) << printed;
    }
    std::mt19937 rng(11);
    std::vector<tree_vec> start;
    for (int i = 0; i < 3; ++i) start.push_back(random_tree(rng));
    ASSERT_EQ(pack_for_search(), "");
    std::vector<tree_vec> result;
    std::vector<double> returned;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        // The plain order; a random clipping order; every move applied by a full re-scoring.
        randomize_clipping_sequence = i == 1;
        use_safe_unclip = i == 2;
        ranseed = 5 + i;
        tree_vec p = packed(start[static_cast<size_t>(i)]);
        const double before = tree_score_plain(p.data());
        const double score = swap(p, 0);
        EXPECT_LE(score, before + 1e-9);
        EXPECT_NEAR(tree_score_plain(p.data()), score, 1e-9);
        result.push_back(p);
        returned.push_back(score);
    }
    reset_settings();
    release_packing();
    // All taxa are active and terminal 0 is the outgroup: packed trees are data-set trees.
    const std::vector<double> full = full_scores(result);
    const double tolerance = s.k > 0 ? 1e-9 : true_num_cont ? 1e-6 : 0;
    // The check can fail: a random tree has better neighbours.
    const std::vector<double> start_full = full_scores(start);
    if (nt <= 25) {
        int better = 0;
        for (tree_move& n : unrooted_moves(start[0], true))
            if (full_tree_score(n.tree.data()) < start_full[0] - tolerance) ++better;
        EXPECT_GT(better, 0);
    }
    for (size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        EXPECT_NEAR(full[i], returned[i], tolerance + 1e-12);
        // On the larger matrices one of the three, a different one for each weighting.
        if (nt > 25 && i != static_cast<size_t>(s.w == test::weighting::equal     ? 0
                                                : s.w == test::weighting::classes ? 1
                                                                                  : 2))
            continue;
        int better = 0, examined = 0;
        double least = 1e10;
        for (tree_move& n : unrooted_moves(result[i], true)) {
            const double f = full_tree_score(n.tree.data());
            ++examined;
            least = std::min(least, f);
            if (f < full[i] - tolerance) ++better;
        }
        EXPECT_EQ(better, 0) << "best neighbour " << least << " against " << full[i];
        EXPECT_GT(examined, nt);
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<const char*, scheme>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Oracle, TbrOracle,
                         ::testing::Combine(::testing::ValuesIn(matrices),
                                            ::testing::ValuesIn(schemes)),
                         case_name);

// Every clip position of one cycle, each counted as the rule says, and nothing moved.
uint64_t one_cycle(const tree_vec& t) {
    const std::vector<int> n = terminal_counts(t);
    uint64_t sum = 0;
    for (int x = 1; x < nodz; ++x)
        if (x != nt) sum += clip_count(n[static_cast<size_t>(x)], nt);
    return sum;
}

TEST_F(TbrBase, AnOptimalTreeStaysAndCostsOneCycle) {
    tree_vec p;
    double best = -1;
    ASSERT_NO_FATAL_FAILURE(swap_random_tree("asher_nonadditive", 3, &p, &best));
    const tree_vec optimal = canonical(p);
    numrearrangs = bigrearrangs = 0;
    const uint64_t accepted = acceprearrangs;
    EXPECT_EQ(swap(p, 0), best);
    EXPECT_EQ(canonical(p), optimal);
    EXPECT_EQ(total_rearrangs(), one_cycle(optimal));
    EXPECT_EQ(acceprearrangs, accepted);
}

// A sister of a parallel TBR ("zapswap") clips only its share of the nodes: myslavenum and every
// num_psisters-th node after it. Swapping an optimal tree again then examines the rearrangements
// of those clips alone, with discrete characters and with landmarks.
TEST_F(TbrBase, ASisterClipsOnlyItsShare) {
    for (const bool landmarks : {false, true}) {
        SCOPED_TRACE(landmarks ? "landmarks" : "discrete");
        tree_vec p;
        double best = -1;
        if (landmarks) {
            bool ok;
            const std::string printed =
                test::run_commands("proc " + test::packed_score_source_dir() +
                                       "/tests/data/lm_apes12.dat; lmark threads 0;",
                                   &ok);
            ASSERT_TRUE(ok && actlandnc > 0) << printed;
            std::mt19937 rng(4);
            const tree_vec start = random_tree(rng);
            ASSERT_EQ(pack_for_search(), "");
            p = packed(start);
            best = swap(p, 0);
        } else {
            ASSERT_NO_FATAL_FAILURE(swap_random_tree("asher_nonadditive", 3, &p, &best));
        }
        const tree_vec optimal = p;
        const std::vector<int> n = terminal_counts(p);
        zapswap = 1;
        myslavenum = 2;
        num_psisters = 3;
        numrearrangs = bigrearrangs = 0;
        const double again = swap(p, 0);
        zapswap = myslavenum = num_psisters = 0;
        EXPECT_NEAR(again, best, 1e-9);
        EXPECT_EQ(p, optimal);
        uint64_t share = 0;
        for (int x = 2; x < nodz; x += 3)
            if (x != nt) share += clip_count(n[static_cast<size_t>(x)], nt);
        EXPECT_EQ(total_rearrangs(), share);
    }
}

TEST_F(TbrBase, ThreeTaxaTakeOneCycle) {
    discrete("2 4\nA 00\nB 10\nC 11\nD 11\n;");
    taxact[3] = 0;
    changed();
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_EQ(ntax, 3);
    ASSERT_EQ(hinod, 5);
    tree_vec t(static_cast<size_t>(nodz), 0);
    t[0] = 3;
    t[4] = 3;
    t[1] = 4;
    t[2] = 4;
    t[3] = 5;
    numrearrangs = bigrearrangs = 0;
    EXPECT_EQ(swap(t, 0), 2.0);
    // Clips of 1, 2 and 4 (the root skipped), one rearrangement each.
    EXPECT_EQ(total_rearrangs(), 3u);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 4);
    EXPECT_EQ(t[4], 3);
    taxact[3] = 1;
}

// A one-shot skip request: only nodes whose terminals are all marked are clipped (and
// counted), and the request is used up.
TEST_F(TbrBase, SkipRequestClipsOnlyMarkedSubtrees) {
    tree_vec p;
    double score = -1;
    ASSERT_NO_FATAL_FAILURE(swap_random_tree("asher_nonadditive", 5, &p, &score));
    const tree_vec optimal = canonical(p);
    std::vector<uint8_t> marks(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t) marks[static_cast<size_t>(t)] = t % 3 != 1;
    skipcliplist = marks.data();
    skipclips = 1;
    uint64_t expected = 0;
    const std::vector<int> n = terminal_counts(p);
    for (int x = 1; x < hinod; ++x) {
        if (x == ntax) continue;
        bool all = true;
        for (int t = 0; t < ntax; ++t) {
            int a = t;
            while (a != ntax && a != x) a = p[a];
            if (a == x && !marks[static_cast<size_t>(t)]) all = false;
        }
        if (all) expected += clip_count(n[static_cast<size_t>(x)], ntax);
    }
    numrearrangs = bigrearrangs = 0;
    swap(p, 0);
    EXPECT_EQ(skipclips, 0);
    EXPECT_EQ(canonical(p), optimal);
    EXPECT_EQ(total_rearrangs(), expected);
    EXPECT_LT(expected, one_cycle(optimal));
    skipcliplist = nullptr;
}

// A negative mode starts at the first internal node after the root and skips subtrees of one
// or two terminals until something improves: on a tree where only such small subtrees can
// move for the better, it ends after one shortened cycle with the tree unchanged, and the
// plain mode then finds the improvement.
// With a skip request every move applied recomputes the marks of the internal nodes: after the
// swap (without a move limit and with one, whose moves leave the levels of the tree as the first
// score found them) each internal node is marked exactly when all its terminals are.
TEST_F(TbrBase, SkipMarksFollowTheMoves) {
    struct start_case {
        int limit;
        unsigned seed;
    };
    std::vector<start_case> cases;
    for (const int limit : {0, 2, 4})
        for (const unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) cases.push_back({limit, seed});
    for (const start_case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", seed " + std::to_string(c.seed));
        ASSERT_EQ(read_oracle("asher_nonadditive"), "");
        std::mt19937 rng(c.seed);
        const tree_vec start = random_tree(rng);
        ASSERT_EQ(pack_for_search(), "");
        tree_vec p = packed(start);
        std::vector<uint8_t> marks(static_cast<size_t>(hinod), 0);
        for (int t = 0; t < ntax; ++t) marks[static_cast<size_t>(t)] = t % 4 != 1;
        skipcliplist = marks.data();
        skipclips = 1;
        tbr_distlim = c.limit;
        const uint64_t accepted = acceprearrangs;
        swap(p, 0);
        tbr_distlim = 0;
        skipcliplist = nullptr;
        EXPECT_GT(acceprearrangs, accepted) << "no move was applied";
        for (int v = ntax + 1; v < hinod; ++v) {
            bool all = true;
            for (int t = 0; t < ntax; ++t) {
                int a = t;
                while (a != ntax && a != v) a = p[static_cast<size_t>(a)];
                if (a == v && !marks[static_cast<size_t>(t)]) all = false;
            }
            EXPECT_EQ(marks[static_cast<size_t>(v)] != 0, all) << "node " << v;
        }
    }
}

TEST_F(TbrBase, NegativeModeSkipsSmallClipsUntilAnImprovement) {
    tree_vec p;
    double score = -1;
    ASSERT_NO_FATAL_FAILURE(swap_random_tree("asher_additive", 8, &p, &score));
    tree_vec optimal = canonical(p);
    release_packing();
    prepare();
    const double opt_score = full_tree_score(optimal.data());
    // A worse tree (one terminal moved away) that no move of three or more terminals
    // improves; moving terminals back does.
    tree_vec chosen;
    int tried = 0;
    for (tree_move& n : unrooted_moves(optimal, true)) {
        if (n.moved != 1) continue;
        const double f = full_tree_score(n.tree.data());
        if (f <= opt_score) continue;
        if (++tried > 60) break;
        bool large_improves = false;
        for (tree_move& m : unrooted_moves(n.tree, true))
            if (m.moved >= 3 && full_tree_score(m.tree.data()) < f) {
                large_improves = true;
                break;
            }
        if (!large_improves) {
            chosen = n.tree;
            break;
        }
    }
    ASSERT_FALSE(chosen.empty()) << "no suitable tree";
    ASSERT_EQ(pack_for_search(), "");
    tree_vec q = packed(chosen);
    const std::vector<int> n = terminal_counts(q);
    const double worse = tree_score_plain(q.data());
    numrearrangs = bigrearrangs = 0;
    EXPECT_EQ(swap(q, -1), worse);
    // Clips ntax+1 .. hinod-1, then 1 and 2: ntax positions, every one counted.
    uint64_t expected = 0;
    for (int x = nt + 1; x < nodz; ++x) expected += clip_count(n[static_cast<size_t>(x)], nt);
    expected += clip_count(1, nt) * 2;
    EXPECT_EQ(total_rearrangs(), expected);
    EXPECT_LT(swap(q, 0), worse);
}

// Collecting equally good trees ("mult" hands its swaps the buffer's size as the mode): on
// eight taxa, without collapsing, every kept tree is a most parsimonious tree (all 10395 trees
// scored by full optimization), no tree is kept twice, and all of them are found.
TEST_F(TbrBase, CollectingKeepsOnlyDistinctBestTrees) {
    discrete(test::eight_taxa_many_best);
    prepare();
    ASSERT_EQ(nt, 8);
    const std::set<tree_vec> all = test::all_binary_trees();
    ASSERT_EQ(all.size(), 10395u);
    double least = 0;
    const std::set<tree_vec> optimal = test::best_trees(all, 0, &least);
    ASSERT_GT(optimal.size(), 1u) << "the matrix should have several best trees";
    bool ok;
    std::string out = test::run_commands(
        "keep 0; hold 1000; collapse 0; rseed 2; mult=replications 4 hold 50;", &ok);
    end_search();
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out.find("OOpps"), std::string::npos) << out;
    EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
    ASSERT_GE(trees_in_mem, 1);
    std::set<tree_vec> kept;
    prepare();
    std::vector<tree_vec> stored = test::stored_trees();
    for (size_t i = 0; i < stored.size(); ++i) {
        tree_vec& t = stored[i];
        EXPECT_EQ(full_tree_score(t.data()), least) << "tree " << i;
        tree_vec c = canonical(t);
        EXPECT_TRUE(optimal.count(c)) << "tree " << i << " is not a best tree";
        EXPECT_TRUE(kept.insert(c).second) << "tree " << i << " kept twice";
    }
    // Here the best trees form one island: collecting from any of them reaches all.
    EXPECT_EQ(kept, optimal);
    test::run_commands("collapse 3; keep 0;", &ok);
}

TEST_F(TbrBase, AcceptanceTolerance) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    swapcollapse = 0;
    suboptimal = 0;
    set_accept_tolerance(0, 0, 100);
    EXPECT_EQ(accept_tolerance, -1.0);
    set_accept_tolerance(5, 1, 100);
    EXPECT_EQ(accept_tolerance, -1.0);
    set_accept_tolerance(5, 0, 100);
    EXPECT_EQ(accept_tolerance, 0.0);
    set_accept_tolerance2(0, 100);
    EXPECT_EQ(accept_tolerance, 0.0);
    set_accept_tolerance2(1, 100);
    EXPECT_EQ(accept_tolerance, -1.0);
    // Suboptimal trees: the limit comes down to the new score plus the excess allowed.
    suboptimal = 3;
    suboptimal_limit = 110;
    set_accept_tolerance(5, 0, 100);
    EXPECT_EQ(suboptimal_limit, 103);
    EXPECT_EQ(accept_tolerance, 3.0);
    suboptimal_limit = 101;
    set_accept_tolerance(5, 0, 100);
    EXPECT_EQ(accept_tolerance, 1.0);
    suboptimal_limit = 99;
    set_accept_tolerance2(0, 100);
    EXPECT_EQ(accept_tolerance, 0.0);
    // Collapsing by swapping always takes the collecting rule.
    swapcollapse = 1;
    suboptimal = 0;
    set_accept_tolerance(0, 1, 100);
    EXPECT_EQ(accept_tolerance, 0.0);
    swapcollapse = 0;
    dovodu = 1;
    set_accept_tolerance(0, 0, 100);
    EXPECT_EQ(accept_tolerance, 0.001);
    set_accept_tolerance(5, 0, 100);
    EXPECT_EQ(accept_tolerance, 0.001);
    dovodu = 0;
}

TEST_F(TbrBase, RearrangementsOfOneClip) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    // 23 taxa: a terminal 2(22)-3 = 41; a subtree of 5: 2(18)-3 = 33 destinations times 7
    // rerootings; the root's other child of 22 terminals: one destination times 41.
    const std::vector<int32_t> saved(tnodsize, tnodsize + hinod);
    const int x = ntax + 1;
    struct row {
        int size;
        uint64_t count;
    };
    for (row r : {row{1, 41}, row{2, 39}, row{5, 231}, row{22, 41}}) {
        tnodsize[x] = r.size;
        numrearrangs = 999999990;
        bigrearrangs = 2;
        count_clip_rearrangements(x);
        EXPECT_EQ(total_rearrangs(), 2999999990ull + r.count) << r.size;
        EXPECT_LT(numrearrangs, 1000000000u);
    }
    std::copy(saved.begin(), saved.end(), tnodsize);
}

}  // namespace
