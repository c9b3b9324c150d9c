// "lik" and "mklik" on simulated saturated matrices against phangorn (tests/oracle/liksat.tsv,
// made by tests/oracle/make_liksat_oracle.R from the matrices liksat_<case>.dat: 2 to 6 states,
// 20 to 60 taxa, long branches, the model tree, the neighbour-joining tree and a random tree of
// each). There the likelihood of the branch lengths has many peaks far apart, and an optimiser
// that climbs only the peak it starts on ends tens of units short, on a peak that depends on the
// seed. Plan:
// - at phangorn's best lengths, the inner and outer passes of "lik" (lengths scaled by 4/3) and
//   "fixlik" give phangorn's -lnL, for every row: the two programs compute one model;
// - "lik" and "mklik" end at most 0.01 above the best optimum known (the last column: phangorn's
//   optim.pml from many starts, then hops, or a better peak that ZEM found) under any seed: a
//   few rows of the small matrices with every build, every row of every matrix by hand.
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "jc_support.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Reads matrix CASE with its rooted binary tree as tree 0.
void read_case(const std::string& name, std::string tree) {
    std::replace(tree.begin(), tree.end(), ',', ' ');
    bool ok;
    std::string printed = test::run_commands(
        "proc " + test::oracle_repo_dir() + "/tests/oracle/liksat_" + name + ".dat; tread " + tree,
        &ok);
    ASSERT_TRUE(ok && trees_in_mem == 1) << printed;
}

// The lengths of tree 0 from phangorn's unrooted tree, times scale: the first child of the root
// takes the edge the root splits, the second 0.
std::vector<double> lengths_for_tree_0(const std::string& newick, double scale) {
    test::newick_lengths phylo(newick, nt);
    std::vector<double> lengths(static_cast<size_t>(nodz), 0.0);
    std::set<test::split_key> used;
    for (int n = 0; n < nodz; ++n) {
        if (n == nt) continue;
        test::split_key key = phylo.canonical(test::node_taxa(mem_tree[0], n));
        EXPECT_TRUE(phylo.lengths.count(key)) << n;
        lengths[static_cast<size_t>(n)] = used.insert(key).second ? phylo.lengths[key] * scale : 0;
    }
    return lengths;
}

TEST(LikelihoodOracle, SaturatedMatricesAtPhangornsLengths) {
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/liksat.tsv");
    ASSERT_EQ(rows.size(), 36u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
        read_case(r[0], r[5]);
        double expected = std::strtod(r[4].c_str(), nullptr);
        if (r[3] == "lik") {
            std::vector<double> lengths = lengths_for_tree_0(r[6], 4.0 / 3.0);
            char* mark = test::jc_buffers_for_tree_0();
            std::copy(lengths.begin(), lengths.end(), blen);
            EXPECT_NEAR(jc_in_out(), expected, 1e-9 * expected);
            ram_release_low(mark);
        } else {
            std::vector<double> lengths = lengths_for_tree_0(r[6], 1.0);
            EXPECT_NEAR(calc_fixlik(0, -1, lengths.data()), expected, 1e-9 * expected);
        }
    }
}

// "lik" or "mklik" on tree 0 under seed: minus the log-likelihood it ends at.
double optimum_found(const std::string& kind, int seed) {
    bool ok;
    test::run_commands("rseed " + std::to_string(seed) + ";", &ok);
    if (kind == "mk") return calc_mklik(0);
    std::string printed = test::run_commands("lik 0;", &ok);
    size_t at = printed.find("Ln lik (tree 0) = ");
    EXPECT_NE(at, std::string::npos) << printed;
    return at == std::string::npos ? HUGE_VAL : std::strtod(printed.c_str() + at + 18, nullptr);
}

// Every row of matrix name whose tree and model are listed (empty: all), under each seed: at most
// the best optimum known (the last column) plus 0.01.
void optima_from_any_seed(const std::string& name, const std::set<std::string>& rows_run,
                          const std::vector<int>& seeds) {
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/liksat.tsv");
    size_t run = 0;
    for (auto& r : rows) {
        if (r[0] != name) continue;
        std::string row = r[2] + " " + r[3];
        if (!rows_run.empty() && !rows_run.count(row)) continue;
        SCOPED_TRACE(name + " " + row);
        ++run;
        read_case(r[0], r[5]);
        ASSERT_EQ(r.size(), 8u);
        double optimum = std::strtod(r[7].c_str(), nullptr);
        for (int seed : seeds) {
            double found = optimum_found(r[3], seed);
            EXPECT_LE(found, optimum + 0.01)
                << "seed " << seed << std::setprecision(12) << " " << found;
        }
    }
    EXPECT_EQ(run, rows_run.empty() ? 6u : rows_run.size());
}

// The small matrices run with every build, on the rows where the sweeps from the passes'
// lengths alone end short (a few seeds keep them short), and so does the row of k4n45 whose best
// peak lies across a ridge about a saturated branch (0.29 short while only single branches and
// the three at one node were moved); the larger ones take about a minute each and are run by
// hand (--gtest_also_run_disabled_tests --gtest_filter='*Liksat*'), every row under seeds 1 to 3.
TEST(LiksatK2n20, OptimaFromAnySeed) { optima_from_any_seed("k2n20", {"nj mk"}, {1}); }
TEST(LiksatK3n30, OptimaFromAnySeed) { optima_from_any_seed("k3n30", {"random lik"}, {2}); }
// The k4n45 row runs the same code as the two above for several times as long; in a build with
// the address sanitizer (80 s there) it is left to the normal build.
TEST(LiksatK4n45, OptimaFromAnySeed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed("k4n45", {"random mk"}, {1});
}
TEST(DISABLED_LiksatK2n20, EveryRow) { optima_from_any_seed("k2n20", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK3n30, EveryRow) { optima_from_any_seed("k3n30", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK4n40, EveryRow) { optima_from_any_seed("k4n40", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK4n45, EveryRow) { optima_from_any_seed("k4n45", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK5n50, EveryRow) { optima_from_any_seed("k5n50", {}, {1, 2, 3}); }
TEST(DISABLED_LiksatK6n60, EveryRow) { optima_from_any_seed("k6n60", {}, {1, 2, 3}); }

}  // namespace
