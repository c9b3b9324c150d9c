// Mk likelihoods against phangorn (tests/oracle/mk_oracle.tsv, made by
// tests/oracle/make_mk_oracle.R from the matrices mk_<case>.dat). Plan: three morphological
// matrices (12, 23 and 52 taxa: the last starts the terminals at e^0.2 and takes lik_constadd
// out again) under one common state space; then
// - "fixlik" with phangorn's lengths on the rooted form of its tree (the root splitting one
//   edge) gives pml's -lnL for the ER model (to 1e-10 of the value: the two programs round
//   apart by a few parts in 1e11 over a hundred characters);
// - with the two-state characters alone and "lset mkv", the Mkv value is pml's with ASC;
// - "mklik" optimises the lengths to optim.pml's -lnL (to a thousandth);
// - "simplik" (own and common state spaces) and "smplik" give, character by character, the closed
//   forms of phangorn's Fitch steps (tests/oracle/single_path.tsv, make_single_path_oracle.R).
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "oracle_support.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <string>
#include <vector>

using namespace zem;

namespace {

TEST(MkOracle, FixedAndOptimisedLengthsMatchPhangorn) {
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/mk_oracle.tsv");
    ASSERT_EQ(rows.size(), 9u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1]);
        std::string settings;
        if (r[4] != "all") {
            std::string list = r[4];
            std::replace(list.begin(), list.end(), ',', ' ');
            settings = "ccode ] .; ccode [ " + list + ";";
        }
        std::string failed =
            test::read_corpus_with_trees("morpho/" + r[0] + ".nex", nullptr, {r[5]}, settings);
        ASSERT_EQ(failed, "");
        bool ok;
        std::string printed = test::run_commands(r[1] == "mkv" ? "lset gstatespace mkv; report-;"
                                                               : "lset gstatespace nomkv; report-;",
                                                 &ok);
        ASSERT_TRUE(ok) << printed;
        double expected = std::strtod(r[2].c_str(), nullptr);
        std::vector<double> lengths = test::lengths_for_tree_0(r[6], 1.0);
        if (r[1] != "opt") {
            EXPECT_NEAR(calc_fixlik(0, -1, lengths.data()), expected, 1e-10 * expected);
            EXPECT_EQ(gtotsmax, std::strtod(r[3].c_str(), nullptr));
            continue;
        }
        // phangorn's optimum as fixed lengths, then the lengths optimised here from parsimony
        EXPECT_NEAR(calc_fixlik(0, -1, lengths.data()), expected, 1e-10 * expected);
        printed = test::run_commands("rseed 1; lset passes 10 30;", &ok);
        // optim.pml itself stops within about 1e-5 of the maximum
        double found = calc_mklik(0);
        EXPECT_NEAR(found, expected, 1e-3) << std::setprecision(12) << found;
        test::run_commands("lset passes 10 10;", &ok);
    }
    bool done;
    test::run_commands("lset nomkv nogstatespace;", &done);
}

std::vector<double> mk_numbers(const std::string& list) {
    std::vector<double> v;
    const char* p = list.c_str();
    while (*p) {
        char* end;
        v.push_back(std::strtod(p, &end));
        p = *end ? end + 1 : end;
    }
    return v;
}

TEST(MkOracle, SinglePathValuesFollowFitchSteps) {
    auto trees = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/mk_oracle.tsv");
    auto rows = test::read_tsv(test::oracle_repo_dir() + "/tests/oracle/single_path.tsv");
    ASSERT_EQ(rows.size(), 9u);
    for (auto& r : rows) {
        SCOPED_TRACE(r[0] + " " + r[1]);
        std::string tree;
        for (auto& t : trees)
            if (t[0] == r[0] && t[1] == "fixed") tree = t[5];
        ASSERT_EQ(test::read_corpus_with_trees("morpho/" + r[0] + ".nex", nullptr, {tree}, ""), "");
        bool ok;
        test::run_commands(r[1] == "simplik_own" ? "lset nogstatespace; report-;"
                                                 : "lset gstatespace; report-;",
                           &ok);
        ASSERT_TRUE(ok);
        double expected = std::strtod(r[2].c_str(), nullptr);
        std::vector<double> values = mk_numbers(r[3]), steps = mk_numbers(r[4]);
        ASSERT_EQ(values.size(), static_cast<size_t>(nc));
        bool single = r[1] == "smplik";
        double total = single ? calc_smplik(0) : calc_simplik(0);
        EXPECT_NEAR(total, expected, 1e-11 * expected);
        for (int c = 0; c < nc; ++c) {
            size_t i = static_cast<size_t>(c);
            EXPECT_NEAR(char_neg_loglik[c], values[i], 1e-11 * (1 + values[i])) << c;
            // "simplik" keeps the count of a character that changes, "smplik" of every one
            if (single || steps[i] > 0) {
                EXPECT_EQ(char_lik_steps[c], steps[i]) << c;
            }
        }
    }
    bool done;
    test::run_commands("lset nogstatespace;", &done);
}

}  // namespace
