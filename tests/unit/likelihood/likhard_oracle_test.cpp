// "lik" and "mklik" on simulated saturated matrices whose every branch was stretched by a rate
// of 1.2 to 2.0 (tests/oracle/likhard.tsv, made by tests/oracle/make_likhard_oracle.R from the
// matrices likhard_<case>.dat: 2 to 6 states, 24 to 60 taxa, the model tree and a random tree
// of each). The lengths of such data have many peaks close in height and far apart. Plan:
// - at phangorn's best lengths, "lik" (lengths times 4/3) and "fixlik" give phangorn's -lnL:
//   the two programs compute one model;
// - "lik" and "mklik" end at most 0.01 above the best optimum known (the last column: phangorn's
//   optim.pml from many starts, or a higher peak that ZEM found; on four states both rows of a
//   tree hold the best of the two, one model) under any seed: a slice of the rows with every
//   build, every row under seeds 1 to 5 by hand (--gtest_also_run_disabled_tests
//   --gtest_filter='*Likhard*').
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
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::vector<std::vector<std::string>> likhard_rows() {
    return test::read_tsv(test::repo_dir() + "/tests/oracle/likhard.tsv");
}

void read_case(const std::string& name, std::string tree) {
    std::replace(tree.begin(), tree.end(), ',', ' ');
    bool ok;
    std::string printed = test::run_commands(
        "proc " + test::repo_dir() + "/tests/oracle/likhard_" + name + ".dat; tread " + tree,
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

TEST(LikhardOracle, PhangornsLengthsGivePhangornsValue) {
    auto rows = likhard_rows();
    ASSERT_EQ(rows.size(), 40u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
        ASSERT_EQ(r.size(), 8u);
        read_case(r[0], r[5]);
        double expected = std::strtod(r[4].c_str(), nullptr);
        // the best known is never above phangorn's own optimum
        EXPECT_LE(std::strtod(r[7].c_str(), nullptr), expected + 1e-6);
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

double optimum_found(const std::string& kind, int seed) {
    bool ok;
    test::run_commands("rseed " + std::to_string(seed) + ";", &ok);
    if (kind == "mk") return calc_mklik(0);
    std::string printed = test::run_commands("lik 0;", &ok);
    size_t at = printed.find("Ln lik (tree 0) = ");
    EXPECT_NE(at, std::string::npos) << printed;
    return at == std::string::npos ? HUGE_VAL : std::strtod(printed.c_str() + at + 18, nullptr);
}

// The rows named "case kind model" (all when empty) under each seed: at most the best optimum
// known plus 0.01. Prints the largest excess.
void optima_from_any_seed(const std::set<std::string>& chosen, const std::vector<int>& seeds) {
    size_t run = 0;
    double worst = -HUGE_VAL;
    for (auto& r : likhard_rows()) {
        std::string row = r[0] + " " + r[2] + " " + r[3];
        if (!chosen.empty() && !chosen.count(row)) continue;
        SCOPED_TRACE(row);
        ++run;
        read_case(r[0], r[5]);
        double optimum = std::strtod(r[7].c_str(), nullptr);
        for (int seed : seeds) {
            double found = optimum_found(r[3], seed);
            worst = std::max(worst, found - optimum);
            EXPECT_LE(found, optimum + 0.01)
                << "seed " << seed << std::setprecision(12) << " " << found;
        }
    }
    EXPECT_EQ(run, chosen.empty() ? 40u : chosen.size());
    std::printf("largest excess over the best optimum known: %.6f\n", worst);
}

// With every build: one small row of each command where the climbs from the passes' and the
// parsimony lengths end on lower peaks.
TEST(LikhardSlice, OptimaFromAnySeed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "run in the normal build";
#endif
    optima_from_any_seed({"h2n24 random mk", "h5n28 random lik"}, {1});
}
TEST(DISABLED_LikhardAll, OptimaFromAnySeed) { optima_from_any_seed({}, {1, 2, 3, 4, 5}); }

}  // namespace
