// The tree-score names against phangorn and against themselves:
// - on the corpus matrices of the reports oracle (tests/oracle/reports_*.tsv, phangorn's steps
//   per site on each file's reference tree), length[0 C] is phangorn's steps of site C and
//   length[0] their sum; homo[0] is the sum of the characters' homo[0 C], each the steps less a
//   minimum between 0 and the steps; under implied weighting fit[0 C] is h / (k + h) of that
//   homoplasy and fit[0] their sum, while length[0] and the homoplasy stay as they were;
// - after a search, with its packed matrix still in place, length[T] and fit[T] take the packed
//   down-pass and give exactly the values of the full optimization once the packing is gone.
#include "data/data.h"
#include "display/corpus_trees.h"
#include "interp/arena.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/tree_score_names.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The value of one expression, through "set" into variable 0.
double expression_value(const std::string& expr) {
    bool ok;
    std::string printed = test::run_commands("set 0 " + expr + ";", &ok);
    EXPECT_TRUE(ok) << expr << ": " << printed;
    return cell_value(0);
}

struct score_case {
    const char* name;
    const char* file;
    const char* fasta_type;
};

const score_case score_cases[] = {
    {"mites", "morpho/mites.nex", nullptr},
    {"primates", "nexus/primates.nex", nullptr},
    {"woodmouse", "fasta/woodmouse.fasta", "dna"},
    {"caenophidia", "fasta/caenophidia_mos.chars.fasta", "prot"},
};

class ScoreNamesOracle : public ::testing::TestWithParam<score_case> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        dovodu = 0;
        if (datonlytag) wipe_data();
    }
};

TEST_P(ScoreNamesOracle, LengthsArePhangornsAndHomoplasyAndFitFollowFromThem) {
    const score_case& k = GetParam();
    const std::string oracle = test::oracle_repo_dir() + "/tests/oracle/reports_" + k.name;
    std::vector<long> site_steps;
    std::ifstream tsv(oracle + ".tsv");
    ASSERT_TRUE(tsv) << oracle;
    for (std::string kind, key; tsv >> kind >> key;) {
        long v;
        tsv >> v;
        if (kind == "site") site_steps.push_back(v);
    }
    std::ifstream tre(oracle + ".tre");
    std::string trees[2];
    ASSERT_TRUE(std::getline(tre, trees[0]) && std::getline(tre, trees[1]));
    ASSERT_EQ(test::read_corpus_with_trees(k.file, k.fasta_type, {trees[0], trees[1]}), "");
    ASSERT_EQ(static_cast<size_t>(nc), site_steps.size());
    bool ok;
    test::run_commands("macro=;", &ok);
    ASSERT_TRUE(ok);

    long total = 0;
    for (long s : site_steps) total += s;
    EXPECT_EQ(expression_value("length[0]"), static_cast<double>(total));
    // the binary resolution: soft polytomies change nothing there
    EXPECT_EQ(expression_value("softlength[1]"), expression_value("length[1]"));

    std::vector<double> homo(static_cast<size_t>(nc));
    double homo_sum = 0;
    for (int c = 0; c < nc; ++c) {
        const std::string tc = "[0 " + std::to_string(c) + "]";
        ASSERT_EQ(expression_value("length" + tc), static_cast<double>(site_steps[c]))
            << "character " << c;
        homo[c] = expression_value("homo" + tc);
        ASSERT_GE(homo[c], 0) << "character " << c;
        ASSERT_LE(homo[c], static_cast<double>(site_steps[c])) << "character " << c;
        homo_sum += homo[c];
    }
    EXPECT_EQ(expression_value("homo[0]"), homo_sum);

    test::run_commands("vodu = 3;", &ok);
    ASSERT_TRUE(ok && dovodu);
    double fit_sum = 0;
    for (int c = 0; c < nc; ++c) {
        const double want = homo[c] / (3 + homo[c]);
        const double got = expression_value("fit[0 " + std::to_string(c) + "]");
        ASSERT_NEAR(got, want, 1e-9) << "character " << c;
        ASSERT_EQ(expression_value("homo[0 " + std::to_string(c) + "]"), homo[c]) << c;
        fit_sum += want;
    }
    EXPECT_NEAR(expression_value("fit[0]"), fit_sum, 1e-6);
    EXPECT_EQ(expression_value("score[0]"), expression_value("fit[0]"));
    EXPECT_EQ(expression_value("length[0]"), static_cast<double>(total));
    EXPECT_EQ(expression_value("homo[0]"), homo_sum);
    EXPECT_EQ(dovodu, 1);
}

std::string score_case_name(const ::testing::TestParamInfo<score_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScoreNamesOracle, ::testing::ValuesIn(score_cases),
                         score_case_name);

// Length (equal weights, weights and inactive characters set) and fit after a search: the
// packed down-pass against full optimization of the same trees.
struct packed_case {
    const char* name;
    const char* file;
    const char* fasta_type;
    const char* settings;  // before the search
    const char* expr;
};

const packed_case packed_cases[] = {
    {"length", "nexus/primates.nex", nullptr, "", "length"},
    {"weighted_length", "morpho/mites.nex", nullptr, "ccode ] 2 5; ccode /3 0 7 9;", "length"},
    {"fit", "fasta/woodmouse.fasta", "dna", "vodu = 3;", "fit"},
    {"fit_concavity", "morpho/mites.nex", nullptr, "vodu = 7.5; ccode /2 1 3;", "fit"},
    {"dna_length", "fasta/woodmouse.fasta", "dna", "", "length"},
};

class PackedScoreNames : public ::testing::TestWithParam<packed_case> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        dovodu = 0;
        if (datonlytag) wipe_data();
    }
};

TEST_P(PackedScoreNames, PackedValuesEqualFullOptimization) {
    const packed_case& k = GetParam();
    ASSERT_EQ(test::read_corpus_with_trees(k.file, k.fasta_type, {}), "");
    bool ok;
    std::string printed = test::run_commands(
        std::string(k.settings) + " macro=; hold 30; rseed 1; mult = replications 3 keepall;", &ok);
    ASSERT_TRUE(ok) << printed;
    ASSERT_GT(trees_in_mem, 0) << printed;
    ASSERT_TRUE(ram_tag_holds_lock(&schtag));
    std::vector<double> packed(static_cast<size_t>(trees_in_mem));
    int fast = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (packed_tree_score_applies(mem_tree[t])) ++fast;
        packed[t] = expression_value(std::string(k.expr) + "[" + std::to_string(t) + "]");
    }
    EXPECT_EQ(fast, trees_in_mem);
    ASSERT_TRUE(ram_tag_holds_lock(&schtag));
    ram_unlock(&schtag);
    for (int t = 0; t < trees_in_mem; ++t) {
        EXPECT_FALSE(packed_tree_score_applies(mem_tree[t]));
        EXPECT_EQ(expression_value(std::string(k.expr) + "[" + std::to_string(t) + "]"),
                  packed[t])
            << "tree " << t;
    }
}

std::string packed_case_name(const ::testing::TestParamInfo<packed_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PackedScoreNames, ::testing::ValuesIn(packed_cases),
                         packed_case_name);

}  // namespace
