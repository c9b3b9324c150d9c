// "mult". Plan: on real matrices (discrete, Sankoff, continuous; equal and implied weights)
// and several seeds, every kept tree is a binary tree of all taxa whose full optimization gives
// the best score printed, and with "keepall" the kept trees are distinct and the best of them
// has that score; each replication's tree is the Wagner tree of the seed the draw order gives
// (with and without an increment), so a seed gives the same trees again; the summary, the
// progress rows and the buffer filling up; swapped replications (TBR, SPR, one or more trees
// kept, with and without the SPR phase) keep trees of the printed best by full optimization,
// never worse than the Wagner trees of the same seeds, and suboptimal trees stay within the
// limit; the seed rule of other drivers (increments, redraws of repeated seeds); the option
// words, their refusals and the settings text; the saved copy of the settings.
#include "search/mult_support.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "engine/packed.h"
#include "search/node_clusters.h"
#include "search/wagner.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstdlib>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

class Mult : public test::MultBase {
protected:
    static std::string run(const std::string& commands) { return test::run_searches(commands); }
    // The first line printed, without the blank the error exit ends it with.
    static std::string first_line(const std::string& out) {
        std::string line = out.substr(0, out.find('\n'));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
    // The best score of the summary line ("Best score: S.  N trees retained."); -1 if none.
    static double printed_best(const std::string& out, int* retained = nullptr) {
        return test::printed_best(out, "Best score: ", retained);
    }
    static std::vector<tree_vec> stored_trees() { return test::kept_trees(); }
    // A binary tree of every taxon: nt - 1 internal nodes of two children each.
    static bool binary_of_all_taxa(const tree_vec& t) {
        std::vector<int> children(static_cast<size_t>(nodz), 0);
        for (int v = 0; v < nodz; ++v) {
            if (v == nt) continue;
            int a = t[v] & 0x7fffffff;
            if (a < nt || a >= nodz) return false;
            ++children[static_cast<size_t>(a)];
        }
        for (int v = nt; v < nodz; ++v)
            if (children[static_cast<size_t>(v)] != 2) return false;
        return true;
    }
    // The kept trees, each expected to be a binary tree of every taxon that scores best (within
    // tolerance) by full optimization.
    std::vector<tree_vec> expect_kept_trees_score(double best, double tolerance) {
        std::vector<tree_vec> trees = stored_trees();
        std::vector<double> scores = full_scores(trees);
        for (size_t i = 0; i < trees.size(); ++i) {
            EXPECT_TRUE(binary_of_all_taxa(trees[i])) << "tree " << i;
            EXPECT_NEAR(scores[i], best, tolerance) << "tree " << i;
        }
        return trees;
    }
};

using test::matrix_case;
const auto& matrices = test::search_matrices;

TEST_F(Mult, KeptTreesHaveTheBestScoreByFullOptimization) {
    for (const matrix_case& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.concavity));
        ASSERT_EQ(read_oracle(m.name, m.concavity), "");
        for (int seed : {1, 17, 4242}) {
            SCOPED_TRACE(seed);
            std::string out = run("keep 0; rseed " + std::to_string(seed) +
                                  "; mult=wagner replications 6 nokeepall;");
            EXPECT_NE(out.find("Completed 6 random addition sequences."), std::string::npos) << out;
            int retained = -1;
            double best = printed_best(out, &retained);
            ASSERT_GT(best, 0) << out;
            EXPECT_EQ(retained, trees_in_mem);
            ASSERT_GE(trees_in_mem, 1);
            expect_kept_trees_score(best, m.tolerance);
        }
    }
}

// Each replication starts from the Wagner tree its seed gives whatever swapper follows (the next
// seed is drawn before swapping), and swapping never makes a tree worse: the swapped best is at
// most the Wagner best of the same seed, and every kept tree scores it by full optimization.
TEST_F(Mult, SwappedTreesHaveTheBestScoreByFullOptimization) {
    const char* const swaps[] = {"tbr hold 5", "spr hold 3", "tbr hold 1", "spr hold 1",
                                 "tbr hold 1 noskipspr"};
    for (const matrix_case& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.concavity));
        ASSERT_EQ(read_oracle(m.name, m.concavity), "");
        std::string out = run("keep 0; rseed 5; mult=wagner replications 4 nokeepall;");
        const double wagner_best = printed_best(out);
        ASSERT_GT(wagner_best, 0) << out;
        for (const char* swap : swaps) {
            SCOPED_TRACE(swap);
            std::string options = swap;
            bool noskip = options.find("noskipspr") != std::string::npos;
            if (noskip) options.erase(options.find(" noskipspr"));
            if (noskip) run("bbreak: noskipspr;");
            out = run("keep 0; rseed 5; mult=replications 4 " + options + ";");
            if (noskip) run("bbreak: skipspr;");
            EXPECT_NE(out.find("Completed 4 random addition sequences.\nTotal rearrangements "
                               "examined: "),
                      std::string::npos)
                << out;
            // The summary names the swapper: "Best score (TBR): S.  N trees retained."
            size_t at = out.find(options[0] == 't' ? "Best score (TBR): " : "Best score (SPR): ");
            ASSERT_NE(at, std::string::npos) << out;
            double best = std::atof(out.c_str() + at + 18);
            EXPECT_LE(best, wagner_best + m.tolerance);
            ASSERT_GE(trees_in_mem, 1);
            std::vector<tree_vec> trees = expect_kept_trees_score(best, m.tolerance);
            // With hold 1 a replication keeps one tree, so at most one per replication.
            if (options.find("hold 1") != std::string::npos) {
                EXPECT_LE(trees.size(), 4u);
            }
        }
    }
}

// With suboptimal trees allowed, the collected trees of every replication stay within the
// limit of the best score, and the best tree is among them.
TEST_F(Mult, SuboptimalTreesStayWithinTheLimit) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    std::string out = run("keep 0; hold 200; subopt 2; rseed 2; mult=replications 2 tbr hold 30;");
    size_t at = out.find("Best score (TBR): ");
    ASSERT_NE(at, std::string::npos) << out;
    double best = std::atof(out.c_str() + at + 18);
    std::vector<tree_vec> trees = stored_trees();
    std::vector<double> scores = full_scores(trees);
    EXPECT_GT(trees.size(), 1u);
    EXPECT_EQ(*std::min_element(scores.begin(), scores.end()), best);
    bool some_worse = false;
    for (double score : scores) {
        EXPECT_LE(score, best + 2);
        some_worse = some_worse || score > best;
    }
    EXPECT_TRUE(some_worse) << "suboptimal trees are kept";
    run("subopt 0; hold 100;");
}

TEST_F(Mult, KeepallKeepsEveryDistinctTreeAndTheBestScoreIsTheirMinimum) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    std::string out = run("keep 0; collapse 0; rseed 3; mult=wagner replications 12 keepall;");
    int retained = -1;
    double best = printed_best(out, &retained);
    EXPECT_EQ(retained, trees_in_mem);
    std::vector<tree_vec> trees = stored_trees();
    std::vector<double> scores = full_scores(trees);
    double lowest = *std::min_element(scores.begin(), scores.end());
    EXPECT_EQ(lowest, best);
    // Under no collapsing every binary tree is its own tree: twelve random sequences on 23 taxa
    // give (almost surely) more than one, and no tree twice.
    std::set<tree_vec> distinct(trees.begin(), trees.end());
    EXPECT_EQ(distinct.size(), trees.size());
    EXPECT_GT(trees.size(), 1u);
    EXPECT_LE(trees.size(), 12u);
    // Without keepall the same run keeps only the trees of the best score.
    out = run("keep 0; rseed 3; mult=wagner replications 12 nokeepall;");
    EXPECT_EQ(printed_best(out), best);
    std::vector<tree_vec> best_trees = stored_trees();
    EXPECT_EQ(best_trees.size(),
              static_cast<size_t>(std::count(scores.begin(), scores.end(), best)));
    run("collapse 3;");
}

TEST_F(Mult, TheSameSeedGivesTheSameTrees) {
    ASSERT_EQ(read_oracle("oleary_sankoff"), "");
    run("keep 0; rseed 77; mult=wagner replications 5 keepall;");
    std::vector<tree_vec> first = stored_trees();
    run("keep 0; rseed 77; mult=wagner replications 5 keepall;");
    EXPECT_EQ(stored_trees(), first);
    run("keep 0; rseed 78; mult=wagner replications 5 keepall;");
    EXPECT_NE(stored_trees(), first);
    // The seed in force comes back after the run.
    EXPECT_EQ(ranseed, 78);
}

// Replication 0 takes the first draw after seeding from the seed in force; each later one the
// draw that follows the previous Wagner tree (or, with an increment, the previous seed plus
// it). Checked on the packed trees the run leaves, before the clean-up renumbers them.
TEST_F(Mult, EachReplicationBuildsFromTheSeedTheRuleGives) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    for (uint32_t increment : {0u, 7u}) {
        SCOPED_TRACE(increment);
        run("keep 0; collapse 0; rseed:" + std::to_string(increment) + ";");
        bool ok;
        test::run_commands("rseed 12; mult=wagner replications 3 keepall;", &ok);
        ASSERT_EQ(trees_in_mem, 3) << "three distinct binary trees";
        std::vector<tree_vec> kept;
        for (int i = 0; i < 3; ++i) kept.emplace_back(mem_tree[i], mem_tree[i] + hinod);
        std::vector<int32_t> marks(static_cast<size_t>(nodz) + 1, 1);
        std::srand(12);
        uint32_t seed = static_cast<uint32_t>(std::rand());
        for (int r = 0; r < 3; ++r) {
            tree_vec built(static_cast<size_t>(nodz) + 1, 0);
            wagner_tree(built.data(), seed);
            uint32_t next = static_cast<uint32_t>(std::rand());
            if (increment && r > 0) next = seed + increment;
            collapsed_tree_form(built.data(), marks.data());
            built.resize(static_cast<size_t>(hinod));
            EXPECT_EQ(built, kept[static_cast<size_t>(r)]) << "replication " << r;
            seed = next;
        }
        end_search();
    }
    run("rseed:0; collapse 3;");
}

TEST_F(Mult, SummaryCountsHitsAndReplications) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    std::string out = run("keep 0; rseed 5; mult 4 = wagner;");
    EXPECT_EQ(mult_replications, 4) << "a number after the word becomes the default";
    int hits = -1, of = -1;
    size_t at = out.find("Best score hit ");
    ASSERT_NE(at, std::string::npos) << out;
    std::sscanf(out.c_str() + at, "Best score hit %i times out of %i", &hits, &of);
    EXPECT_EQ(of, 4);
    EXPECT_GE(hits, 1);
    EXPECT_LE(hits, 4);
    EXPECT_EQ(macro_last_numhits, hits);
    // No replications: nothing scored.
    out = run("mult 0 = wagner;");
    EXPECT_NE(out.find("Completed 0 random addition sequences.\nBest score hit 0 times out of "
                       "0.\nBest score: (none).  "),
              std::string::npos)
        << out;
}

TEST_F(Mult, ProgressRowsEveryNReplications) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    bool ok;
    std::string out = test::run_commands(
        "keep 0; rseed 31; report=; report+0/2/0; mult=wagner replications 5 hold 10;", &ok);
    end_search();
    test::run_commands("report-; report+0/0/0;", &ok);
    size_t at = out.find("Repl. Algor.     Tree        Score       Best Score   Time       "
                         "Rearrangs.\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Rows forced after replications 2 and 4 (numbered from 0: 1 and 3) and the last row of the
    // run, which has no score of its own; the best so far is never above the row's score.
    std::vector<std::string> rows;
    for (size_t p = out.find('\n', at) + 1; p < out.size() && out.compare(p, 9, "Completed");) {
        size_t e = out.find('\n', p);
        rows.push_back(out.substr(p, e - p));
        p = e + 1;
    }
    ASSERT_EQ(rows.size(), 3u) << out;
    EXPECT_EQ(rows[0].substr(0, 23), "1     WAG        1 of 2");
    EXPECT_EQ(rows[1].substr(0, 23), "3     WAG        3 of 4");
    EXPECT_EQ(rows[2].substr(0, 35), "4     WAG        4 of 5      ------");
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(std::atoi(rows[i].c_str() + 41), std::atoi(rows[i].c_str() + 29)) << rows[i];
    EXPECT_EQ(std::atoi(rows[2].c_str() + 41), static_cast<int>(printed_best(out)));
}

TEST_F(Mult, FullBufferStopsTheRun) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    // A large suboptimal keeps every stored tree through the check at the start of a search.
    run("keep 0; hold 3; collapse 0; subopt 1000; rseed 9;");
    std::string out = run("mult=wagner replications 10 keepall;");
    EXPECT_NE(out.find("\nNOTE: Search terminated after replication "), std::string::npos) << out;
    EXPECT_EQ(out.find("Completed"), std::string::npos) << out;
    EXPECT_EQ(trees_in_mem, 3);
    // Already full at the start: no replication runs.
    out = run("mult=wagner replications 10 keepall;");
    EXPECT_NE(out.find("\nNOTE: Search terminated after replication -1 (tree buffer full)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Best score hit 0 times out of 0.\n"), std::string::npos) << out;
    run("hold 100; collapse 3; subopt 0;");
}

TEST_F(Mult, OptionsAndTheirRefusals) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    const struct {
        const char* command;
        const char* first_line;
    } cases[] = {
        {"mult x;", "Wrong argument for mult: x"},
        {"mult=replications;", "Give number of mult replications"},
        {"mult=replications 100001;", "Can't do 100001 random addition sequences (max=100000)"},
        {"mult=hold;", "Give number of trees per replication"},
        {"mult=wagner zzz;", "Unidentified string in mult options: zzz"},
        {"mult=wcluster;", "Expected number of taxa above which wagner trees use node-clusters"},
    };
    for (const auto& c : cases) {
        mult_swapper = mult_swap::tbr;
        run("keep 0;");
        std::string out = run(c.command);
        EXPECT_EQ(first_line(out), c.first_line) << c.command;
        EXPECT_EQ(trees_in_mem, 0) << c.command;
    }
    // Prefixes select the first option of the table that they begin.
    run("mult: w r 7 ho 2 k;");
    EXPECT_EQ(mult_swapper, mult_swap::none);
    EXPECT_EQ(mult_replications, 7);
    EXPECT_EQ(mult_hold, 2);
    EXPECT_EQ(mult_keepall, 1);
    run("mult: NOK T rAs nor nod now outfreq 40;");
    EXPECT_EQ(mult_keepall, 0);
    EXPECT_EQ(mult_swapper, mult_swap::tbr);
    EXPECT_EQ(user_cuts_for_report, 40);
    EXPECT_EQ(trees_in_mem, 0) << "the settings-only form runs nothing";
}

TEST_F(Mult, SettingsText) {
    EXPECT_EQ(first_line(run("mult=wagner;")), "Must read data before doing searches");
    const char* wagner_text = "Settings for multiple random addition sequences:\n"
                              "     * 7 random sequences\n"
                              "     * saving up to 2 trees per replication\n"
                              "     * not swapping trees with TBR\n"
                              "     * keeping the trees from all replications \n \n";
    EXPECT_EQ(run("mult: wagner replications 7 hold 2 keepall; mult:;"), wagner_text);
    EXPECT_EQ(run("mult: spr nokeepall; mult=;"),
              "Settings for multiple random addition sequences:\n"
              "     * 7 random sequences\n"
              "     * saving up to 2 trees per replication\n"
              "     * swapping trees with SPR\n"
              "     * keeping only the best trees found \n \n");
}

TEST_F(Mult, SavedSettingsComeBack) {
    run("mult: wagner replications 3 hold 4;");
    save_restore_addseq_settings(1);
    run("mult: tbr replications 50 hold 1;");
    save_restore_addseq_settings(0);
    EXPECT_EQ(mult_swapper, mult_swap::none);
    EXPECT_EQ(mult_replications, 3);
    EXPECT_EQ(mult_hold, 4);
}

TEST_F(Mult, ReplicationSeedsOfOtherDrivers) {
    uint32_t seeds[4] = {};
    seed_increment = 7;
    uint32_t seed = 1000;
    next_replication_seed(seeds, 0, seed);
    EXPECT_EQ(seed, 1000u) << "the first seed is taken as drawn";
    seed = 5;
    next_replication_seed(seeds, 1, seed);
    EXPECT_EQ(seed, 1007u);
    seed = 5;
    next_replication_seed(seeds, 2, seed);
    EXPECT_EQ(seeds[2], 1014u);
    seeds[2] = 0xfffffffcu;
    next_replication_seed(seeds, 3, seed);
    EXPECT_EQ(seed, 3u) << "the increment wraps in 32 bits";

    // Without an increment a repeated value is redrawn as (draw x value) / nonzero draw.
    seed_increment = 0;
    uint32_t distinct[3] = {40, 41, 0};
    std::srand(11);
    uint32_t factor = static_cast<uint32_t>(std::rand());
    uint32_t divisor;
    do divisor = static_cast<uint32_t>(std::rand());
    while (divisor == 0);
    uint32_t expected = factor * 41u / divisor;
    if (expected == 0) expected = 1;
    ASSERT_NE(expected, 40u);
    ASSERT_NE(expected, 41u);
    std::srand(11);
    seed = 41;
    next_replication_seed(distinct, 2, seed);
    EXPECT_EQ(seed, expected);
    EXPECT_EQ(distinct[2], expected);
    seed = 99;
    next_replication_seed(distinct, 2, seed);
    EXPECT_EQ(seed, 99u) << "a new value is kept";
}

}  // namespace

// The destination clusters found from the exits each cluster kept since the clips before are
// those of a walk of the whole remaining tree, in the same order, for every clip of searches
// that keep one tree, collect equal and worse trees, and ratchet (a simulated matrix of 90
// taxa: a few dozen clusters).
TEST_F(Mult, ClusterWalkFromKeptExitsMatchesTheWholeWalk) {
    cluster_walk_check = true;
    cluster_walk_checks = cluster_walk_mismatches = 0;
    bool ok;
    std::string out = test::run_commands(
        "rseed 7; xread / 300 90 4; rseed 7; randtrees 1; xread + 0 97 300 4; hold 300;", &ok);
    ASSERT_TRUE(ok) << out;
    out = run("rseed 1; mult=replications 2 hold 1; mult=replications 1 hold 10; subopt 3; "
              "bbreak=tbr; subopt 0; keep 0; rseed 2; mult=replications 1 hold 1 ratchet;");
    cluster_walk_check = false;
    EXPECT_GT(cluster_walk_checks, 1000);
    EXPECT_EQ(cluster_walk_mismatches, 0);
    EXPECT_EQ(out.find("OOpps"), std::string::npos) << out;
}

// The cluster blocks of a TBR swap that keeps one tree rule out only clusters (and whole
// clips) where no destination takes the clip within the bound, in the SPR scan and for the
// rerooting clusters of the TBR scan: scanned all the same, no cluster they passed over holds
// one, on a simulated matrix of 300 taxa (some forty clusters in five blocks) from two Wagner
// trees and through a ratchet's reweighting.
TEST_F(Mult, ClusterBlocksPassOverNoDestinationWithinTheBound) {
    bool ok;
    std::string out = test::run_commands(
        "rseed 7; xread / 150 300 4; rseed 7; randtrees 1; xread + 0 97 150 4; hold 100;", &ok);
    ASSERT_TRUE(ok) << out;
    block_skip_check = true;
    block_skip_checks = block_skip_mismatches = 0;
    out = run("rseed 3; mult=replications 2 hold 1;");
    const int64_t plain = block_skip_checks;
    out += run("rseed 4; mult=replications 1 hold 1 ratchet;");
    block_skip_check = false;
    EXPECT_GT(plain, 10000);
    EXPECT_EQ(block_skip_mismatches, 0);
    EXPECT_EQ(out.find("OOpps"), std::string::npos) << out;
}
