// What the likelihood tests against phangorn share: a simulated matrix read with its tree,
// phangorn's lengths laid on stored tree 0, and the optimum "lik" or "mklik" reaches under a
// seed.
#pragma once
#include "data/data.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "jc_support.h"
#include "likelihood/mk_lik.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <set>
#include <string>
#include <vector>

namespace zem::test {

// Reads tests/oracle/<prefix>_<name>.dat with the rooted binary tree (commas allowed) as tree 0.
inline void read_oracle_case(const std::string& prefix, const std::string& name,
                             std::string tree) {
    std::replace(tree.begin(), tree.end(), ',', ' ');
    bool ok;
    std::string printed = run_commands(
        "proc " + repo_dir() + "/tests/oracle/" + prefix + "_" + name + ".dat; tread " + tree, &ok);
    ASSERT_TRUE(ok && trees_in_mem == 1) << printed;
}

// The lengths of stored tree 0 from an unrooted Newick tree (tips are taxon numbers), times
// scale: the first child of the root takes the edge the root splits, the second 0.
inline std::vector<double> lengths_for_tree_0(const std::string& newick, double scale) {
    newick_lengths phylo(newick, nt);
    std::vector<double> lengths(static_cast<size_t>(nodz), 0.0);
    std::set<split_key> used;
    for (int n = 0; n < nodz; ++n) {
        if (n == nt) continue;
        split_key key = phylo.canonical(node_taxa(mem_tree[0], n));
        EXPECT_TRUE(phylo.lengths.count(key)) << n;
        lengths[static_cast<size_t>(n)] = used.insert(key).second ? phylo.lengths[key] * scale : 0;
    }
    return lengths;
}

// Minus the log-likelihood "lik" ("lik" rows) or "mklik" (any other) ends at on tree 0 under
// the seed.
inline double optimum_found(const std::string& model, int seed) {
    bool ok;
    run_commands("rseed " + std::to_string(seed) + ";", &ok);
    if (model != "lik") return calc_mklik(0);
    std::string printed = run_commands("lik 0;", &ok);
    size_t at = printed.find("Ln lik (tree 0) = ");
    EXPECT_NE(at, std::string::npos) << printed;
    return at == std::string::npos ? HUGE_VAL : std::strtod(printed.c_str() + at + 18, nullptr);
}

// A row of a table of optima (case, states, tree kind, model, phangorn's -lnL, the rooted tree,
// phangorn's unrooted tree with its lengths, the best optimum known), its matrix and tree read:
// the value of "lik" (lengths 4/3 of phangorn's) or "fixlik" at phangorn's lengths.
inline double value_at_phangorns_lengths(const std::vector<std::string>& row) {
    if (row[3] != "lik") {
        std::vector<double> lengths = lengths_for_tree_0(row[6], 1.0);
        return calc_fixlik(0, -1, lengths.data());
    }
    std::vector<double> lengths = lengths_for_tree_0(row[6], 4.0 / 3.0);
    char* mark = jc_buffers_for_tree_0();
    std::copy(lengths.begin(), lengths.end(), blen);
    double value = jc_in_out();
    ram_release_low(mark);
    return value;
}

// Every row of tests/oracle/<prefix>.tsv (a table of optima as above) that chosen(row) accepts,
// under each seed: "lik" or "mklik" ends at most 0.01 above the best optimum known. Returns the
// rows run; prints the largest excess.
template <class Chosen>
size_t optima_from_any_seed(const std::string& prefix, Chosen chosen,
                            const std::vector<int>& seeds) {
    size_t run = 0;
    double worst = -HUGE_VAL;
    for (auto& r : read_tsv(repo_dir() + "/tests/oracle/" + prefix + ".tsv")) {
        if (!chosen(r)) continue;
        SCOPED_TRACE(r[0] + " " + r[2] + " " + r[3]);
        ++run;
        EXPECT_EQ(r.size(), 8u);
        read_oracle_case(prefix, r[0], r[5]);
        double optimum = std::strtod(r[7].c_str(), nullptr);
        for (int seed : seeds) {
            double found = optimum_found(r[3], seed);
            worst = std::max(worst, found - optimum);
            EXPECT_LE(found, optimum + 0.01)
                << "seed " << seed << std::setprecision(12) << " " << found;
        }
    }
    std::printf("largest excess over the best optimum known: %.6f\n", worst);
    return run;
}

}  // namespace zem::test
