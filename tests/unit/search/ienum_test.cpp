// "ienum" against phangorn's branch and bound: on six small real matrices (two morphological,
// one with polymorphisms, four DNA or RNA alignments with missing entries and IUPAC codes) it
// finds the exact length and exactly bab's shortest binary trees (tests/oracle/ienum_trees.tsv,
// made by tests/oracle/make_ienum_oracle.R), with and without the minimum-steps bound and the
// joint test; a sample kept in a smaller buffer holds distinct trees, each one of bab's; the
// suboptimal margin keeps a range that the bound options agree on.
#include "clade_support.h"
#include "mult_support.h"
#include "search/ienum.h"
#include <fstream>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace zem::test {
namespace {

struct exact_case {
    int length = 0;
    std::set<clade_set> trees;
};

std::map<std::string, exact_case> read_exact_oracle() {
    std::map<std::string, exact_case> out;
    std::ifstream lengths(search_oracle_dir() + "search_lengths.tsv");
    EXPECT_TRUE(lengths);
    std::string line;
    std::getline(lengths, line);
    while (std::getline(lengths, line)) {
        std::istringstream cols(line);
        std::string name;
        int taxa, chars, length;
        cols >> name >> taxa >> chars >> length;
        out[name].length = length;
    }
    std::ifstream trees(search_oracle_dir() + "ienum_trees.tsv");
    EXPECT_TRUE(trees);
    while (std::getline(trees, line)) {
        std::istringstream cols(line);
        std::string kind, name, rest;
        std::getline(cols, kind, '\t');
        std::getline(cols, name, '\t');
        std::getline(cols, rest);
        out[name].trees.insert(split_keys(rest));
    }
    return out;
}

std::string summary(size_t trees, int length) {
    return "Implicit enumeration, " + std::to_string(trees) + " trees found, score " +
           std::to_string(length);
}

class ExactSearchOracle : public MultBase {};

TEST_F(ExactSearchOracle, FindsExactlyTheShortestTreesOfBranchAndBound) {
    const auto oracle = read_exact_oracle();
    ASSERT_EQ(oracle.size(), 6u);
    for (const auto& [name, want] : oracle) {
        SCOPED_TRACE(name);
        run_searches("proc " + search_oracle_dir() + "search_" + name +
                     ".dat; collapse none; hold 1000;");
        for (const char* variant : {"ienum;", "ienum-;", "ienum!;", "ienum - !;"}) {
            SCOPED_TRACE(variant);
            const std::string out = run_searches(variant);
            const std::string v = variant;
            EXPECT_EQ(useadmins, v.find('-') == std::string::npos ? 1 : 0);
            EXPECT_EQ(ie_joint_test, v.find('!') == std::string::npos ? 1 : 0);
            EXPECT_NE(out.find(summary(want.trees.size(), want.length) + "."), std::string::npos)
                << out;
            const auto got = stored_clade_sets();
            EXPECT_EQ(got.size(), want.trees.size());
            EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()), want.trees);
        }
        // A sample in a buffer smaller than the optimal trees: distinct trees, all optimal.
        if (want.trees.size() < 2) continue;
        const size_t room = want.trees.size() / 2;
        const std::string out =
            run_searches("hold " + std::to_string(room) + "; rseed 7; ienum &;");
        EXPECT_NE(out.find(summary(room, want.length) + " (sampled from " +
                           std::to_string(want.trees.size()) + " trees)."),
                  std::string::npos)
            << out;
        const auto got = stored_clade_sets();
        EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()).size(), room);
        for (const clade_set& g : got) EXPECT_TRUE(want.trees.count(g));
    }
}

// Without a sample, a full buffer keeps the first trees found and says so; a collapse rule
// merges trees that collapse alike.
TEST_F(ExactSearchOracle, OverflowAndCollapsedTrees) {
    const auto oracle = read_exact_oracle();
    const exact_case& mites = oracle.at("mites");
    std::string out = run_searches("proc " + search_oracle_dir() +
                                   "search_mites.dat; collapse none; hold 10; ienum;");
    EXPECT_NE(out.find(summary(10, mites.length) + " (overflow)."), std::string::npos) << out;
    auto got = stored_clade_sets();
    EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()).size(), 10u);
    for (const clade_set& g : got) EXPECT_TRUE(mites.trees.count(g));
    out = run_searches("hold 1000; collapse 3; ienum;");
    const auto collapsed = trees_in_mem;
    EXPECT_GT(collapsed, 0);
    EXPECT_LT(collapsed, static_cast<int>(mites.trees.size()));
    EXPECT_NE(out.find(summary(static_cast<size_t>(collapsed), mites.length) + "."),
              std::string::npos)
        << out;
}

// Trees within a margin: every variant of the bound keeps the same range, and it holds the
// optimal trees.
TEST_F(ExactSearchOracle, SuboptimalMarginKeepsTheSameTrees) {
    const auto oracle = read_exact_oracle();
    const exact_case& mites = oracle.at("mites");
    run_searches("proc " + search_oracle_dir() +
                 "search_mites.dat; collapse none; hold 5000; subopt 2;");
    std::set<clade_set> first;
    for (const char* variant : {"ienum;", "ienum-;", "ienum!;"}) {
        SCOPED_TRACE(variant);
        const std::string out = run_searches(variant);
        EXPECT_NE(out.find("score 139-141."), std::string::npos) << out;
        const auto got = stored_clade_sets();
        const std::set<clade_set> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct.size(), got.size());
        for (const clade_set& w : mites.trees) EXPECT_TRUE(distinct.count(w));
        if (first.empty()) first = distinct;
        EXPECT_EQ(distinct, first);
    }
    EXPECT_GT(first.size(), mites.trees.size());
    run_searches("subopt 0;");
}

// ---- Under implied weighting --------------------------------------------------------------

struct implied_case {
    std::string matrix;
    std::string k;
    std::string margin;
    double score = 0;
    std::set<clade_set> trees;
};

// tests/oracle/ienum_iw.tsv, made by tests/oracle/make_ienum_iw_oracle.R: every tree of seven
// or eight taxa scored by phangorn's Fitch steps per character and the fit formula.
std::vector<implied_case> read_implied_oracle() {
    std::vector<implied_case> out;
    std::ifstream in(search_oracle_dir() + "ienum_iw.tsv");
    EXPECT_TRUE(in);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string kind, matrix, k, margin, rest;
        std::getline(cols, kind, '\t');
        std::getline(cols, matrix, '\t');
        std::getline(cols, k, '\t');
        std::getline(cols, margin, '\t');
        std::getline(cols, rest);
        if (kind == "case") {
            out.push_back({matrix, k, margin, std::stod(rest.substr(0, rest.find('\t'))), {}});
            continue;
        }
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.back().matrix + out.back().k + out.back().margin, matrix + k + margin);
        out.back().trees.insert(split_keys(rest));
    }
    return out;
}

std::string implied_matrix_file(const std::string& name) {
    if (name == "mites7" || name == "primates8") return "bremer_" + name + ".dat";
    return "ienum_iw_" + name + ".dat";
}

class ExactSearchImpliedOracle : public MultBase {
protected:
    void TearDown() override {
        run_searches("vodu -; subopt 0;");
        MultBase::TearDown();
    }
};

// The best fit and exactly the optimal trees (or those within a margin), with and without the
// joint test; the minimum-steps bound is off under implied weighting, so "-" changes nothing.
// One matrix holds ten optimal trees, another an optimal tree that is none of the shortest.
TEST_F(ExactSearchImpliedOracle, FindsTheBestFitAndExactlyTheOptimalTrees) {
    const auto oracle = read_implied_oracle();
    ASSERT_EQ(oracle.size(), 11u);
    for (const implied_case& want : oracle) {
        SCOPED_TRACE(want.matrix + " k " + want.k + " margin " + want.margin);
        run_searches("proc " + search_oracle_dir() + implied_matrix_file(want.matrix) +
                     "; vodu = " + want.k + "; collapse none; hold 1000; subopt " + want.margin +
                     ";");
        for (const char* variant : {"ienum;", "ienum-;", "ienum!;"}) {
            SCOPED_TRACE(variant);
            const std::string out = run_searches(variant);
            EXPECT_EQ(useadmins, 0);
            EXPECT_NEAR(ie_best_score, want.score, 1e-9);
            EXPECT_NE(out.find("Implicit enumeration, " + std::to_string(want.trees.size()) +
                               " trees found, score "),
                      std::string::npos)
                << out;
            const auto got = stored_clade_sets();
            EXPECT_EQ(got.size(), want.trees.size());
            EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()), want.trees);
            const double margin = std::stod(want.margin);
            for (int t = 0; t < trees_in_mem; ++t) {
                EXPECT_GE(treechk[t].score, want.score - 1e-9);
                EXPECT_LE(treechk[t].score, want.score + margin + 1e-9);
            }
        }
    }
}

// A sample of the ten optimal trees in a smaller buffer, and a full buffer without a sample:
// distinct optimal trees; under implied weighting a full buffer still takes no worse tree.
TEST_F(ExactSearchImpliedOracle, SampleAndOverflow) {
    const auto oracle = read_implied_oracle();
    const auto it = std::find_if(oracle.begin(), oracle.end(), [](const implied_case& c) {
        return c.matrix == "mites8" && c.k == "3" && c.margin == "0";
    });
    ASSERT_NE(it, oracle.end());
    ASSERT_EQ(it->trees.size(), 10u);
    run_searches("proc " + search_oracle_dir() + "ienum_iw_mites8.dat; vodu = 3; collapse none;");
    for (const char* run : {"hold 4; rseed 7; ienum &;", "hold 4; ienum;"}) {
        SCOPED_TRACE(run);
        const std::string out = run_searches(run);
        const std::string tail = std::string(run).find('&') != std::string::npos
                                     ? " (sampled from 10 trees)."
                                     : " (overflow).";
        EXPECT_NE(out.find("Implicit enumeration, 4 trees found, score 2.70000" + tail),
                  std::string::npos)
            << out;
        const auto got = stored_clade_sets();
        EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()).size(), 4u);
        for (const clade_set& g : got) EXPECT_TRUE(it->trees.count(g));
        for (int t = 0; t < trees_in_mem; ++t) EXPECT_NEAR(treechk[t].score, it->score, 1e-9);
    }
}

// The characters the packing leaves unpacked (additive, wide cells, Sankoff with symmetric and
// asymmetric costs, character-state trees, continuous ones), eight taxa of each matrix active:
// "ienum" and "ienum!" keep exactly the trees that "alltrees" then "best" keep, at the same fit.
TEST_F(ExactSearchImpliedOracle, AgreesWithEveryTreeScoredOnUnpackedCharacters) {
    for (const char* name : {"asher_additive", "asher_wide_cells", "oleary_sankoff",
                             "dikow_asymmetric", "dikow_cstree", "continuous",
                             "mixed_continuous"}) {
        SCOPED_TRACE(name);
        run_searches("vodu =; vodu 3; proc " + search_oracle_dir() + "fullopt_" + name +
                     ".dat; taxcode - 8.; collapse none; hold 20000;");
        std::vector<std::set<clade_set>> found;
        std::vector<double> fits;
        for (const char* run : {"ienum;", "ienum!;", "keep 0; alltrees; best;"}) {
            run_searches(run);
            const auto got = stored_clade_sets();
            found.emplace_back(got.begin(), got.end());
            EXPECT_EQ(found.back().size(), got.size()) << run;
            double least = 1e300, most = -1e300;
            for (int t = 0; t < trees_in_mem; ++t) {
                least = std::min(least, treechk[t].score);
                most = std::max(most, treechk[t].score);
            }
            EXPECT_NEAR(least, most, 1e-9) << run;
            fits.push_back(least);
        }
        EXPECT_GT(found[2].size(), 0u);
        EXPECT_EQ(found[0], found[2]);
        EXPECT_EQ(found[1], found[2]);
        EXPECT_NEAR(fits[0], fits[2], 1e-9);
        EXPECT_NEAR(ie_best_score, fits[2], 1e-9);
    }
}

}  // namespace
}  // namespace zem::test
