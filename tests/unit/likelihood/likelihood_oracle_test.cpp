// Likelihoods against phangorn (tests/oracle/likelihood_jc.tsv, made by
// tests/oracle/make_likelihood_oracle.R). Plan: three corpus DNA matrices read with gaps as
// missing and the binary tree of each; then
// - with phangorn's branch lengths on the unrooted form of that tree (the root splitting one edge,
// lengths scaled by 4/3 to this
//   program's unit), the inner and outer passes give pml's -lnL for JC, at random lengths and
//   at optim.pml's;
// - the command "lik" optimises the lengths to optim.pml's -lnL, within 1e-4;
// - on morphological data seen as four states (tests/oracle/lik_morph.tsv, made by
//   make_lik_morph_oracle.R: a simulated matrix with long branches and some corpus matrices,
//   with saturated characters, branches of length zero and several peaks of the likelihood),
//   "lik" reaches phangorn's best optimum from several starts, or a higher peak, whatever the
//   seed.
#include "display/corpus_trees.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "oracle_support.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <set>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct jc_case {
    const char* name;
    const char* file;
    const char* fasta_type;
};

const jc_case jc_cases[] = {
    {"woodmouse", "fasta/woodmouse.fasta", "dna"},
    {"primates", "nexus/primates.nex", nullptr},
    {"zakon", "nexus/zakonEtAl2006.11tax.nex", nullptr},
};

TEST(LikelihoodOracle, JukesCantorMatchesPhangorn) {
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/likelihood_jc.tsv");
    ASSERT_EQ(rows.size(), 6u);
    for (const jc_case& k : jc_cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::vector<std::string>> mine;
        for (auto& r : rows)
            if (r[0] == k.name) mine.push_back(r);
        ASSERT_EQ(mine.size(), 2u);
        // the binary tree rooted at taxon 0 that phangorn's unrooted trees were made from
        std::ifstream trees(test::oracle_repo_dir() + "/tests/oracle/reports_" + k.name + ".tre");
        std::string binary;
        std::getline(trees, binary);
        std::getline(trees, binary);
        std::string failed = test::read_corpus_with_trees(k.file, k.fasta_type, {binary});
        ASSERT_EQ(failed, "");
        double optimum = 0;
        for (auto& r : mine) {
            SCOPED_TRACE(r[1]);
            double expected = std::strtod(r[2].c_str(), nullptr);
            if (r[1] == "opt") optimum = expected;
            // the two children of the root share one edge
            std::vector<double> lengths = test::lengths_for_tree_0(r[3], 4.0 / 3.0);
            char* mark = test::jc_buffers_for_tree_0();
            std::copy(lengths.begin(), lengths.end(), blen);
            EXPECT_NEAR(jc_in_out(), expected, 1e-8);
            ram_release_low(mark);
        }
        double found = test::optimum_found("lik", 1);
        // phangorn keeps every edge at 1e-8 or more, here a length may be 0
        EXPECT_NEAR(found, optimum, 1e-4) << std::setprecision(12) << found;
    }
}

// Rows of lik_morph.tsv run here: the simulated matrix and corpus cases where the stepped passes
// stopped from 1 to 9 units short, some on a lower peak (the whole table is the oracle's). Under
// the address sanitizer, where each optimisation takes many times as long, two rows and one seed.
#if defined(__SANITIZE_ADDRESS__)
const std::set<std::string> morphological_rows = {"sim model", "Schulze2007 pratchet"};
const int morphological_seeds[] = {1};
#else
const std::set<std::string> morphological_rows = {"sim model",
                                                  "sim nj",
                                                  "sim random",
                                                  "Asher2005 ra_seed1",
                                                  "Schulze2007 pratchet",
                                                  "Longrich2010 pratchet",
                                                  "Sansom2010 pratchet"};
const int morphological_seeds[] = {1, 2};
#endif

TEST(LikelihoodOracle, MorphologicalOptima) {
    const std::set<std::string>& chosen = morphological_rows;
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/lik_morph.tsv");
    size_t run = 0;
    for (auto& r : rows) {
        if (!chosen.count(r[0] + " " + r[1])) continue;
        SCOPED_TRACE(r[0] + " " + r[1]);
        ++run;
        bool ok;
        if (r[0] == "sim") {
            std::string tree = r[5];
            std::replace(tree.begin(), tree.end(), ',', ' ');
            std::string printed = test::run_commands("proc " + test::oracle_repo_dir() +
                                                         "/tests/oracle/lik_sim.dat; tread " + tree,
                                                     &ok);
            ASSERT_TRUE(ok && trees_in_mem == 1) << printed;
        } else {
            ASSERT_EQ(test::read_corpus_with_trees("morpho/" + r[0] + ".nex", nullptr, {r[5]}), "");
        }
        double optimum = std::strtod(r[2].c_str(), nullptr);
        for (int seed : morphological_seeds) {
            double found = test::optimum_found("lik", seed);
            // below phangorn's best is a higher peak than it found (the passes give phangorn's
            // value at its own lengths, above), not a fault
            EXPECT_LE(found, optimum + 0.01) << "seed " << seed;
        }
        if (r[0] == "sim" && r[1] == "model") {
            // Four states in every character: the Mk model in one common state space is the
            // same model, and its own optimiser reaches the same maximum.
            std::string printed = test::run_commands("lset gstatespace; rseed 1;", &ok);
            double found = calc_mklik(0);
            EXPECT_NEAR(found, optimum, 0.01) << "Mk";
            test::run_commands("lset nogstatespace;", &ok);
        }
    }
    EXPECT_EQ(run, chosen.size());
}

}  // namespace
