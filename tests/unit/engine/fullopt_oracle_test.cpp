// Full optimization against stored expected scores. Plan: every matrix of the corpus that the
// readers take (tests/data/corpus, MANIFEST.tsv), all characters made non-additive, active and
// of weight 1, scores its two reference trees (mapped/) at the Fitch lengths listed; the small
// cases of tests/oracle/fullopt_*.dat (non-additive at three cell widths, additive, step
// matrices, asymmetric ones with restricted roots, state trees, continuous, continuous before
// discrete with inactive characters; binary trees, polytomies and a bush) score every tree and
// every character as tests/oracle/fullopt_*.tsv says, under equal and implied weights. Under
// equal weights the weighted steps of the characters (weighted length of continuous ones) add
// up to the tree's score. The expected values come from tests/oracle/make_fullopt_oracle.R.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zem;

namespace {

// The repository's top folder, from where this file lies in it.
std::string source_dir() { return test::repo_dir(); }

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

using test::read_tsv;

// Weighted steps of every character, continuous lengths weighted too: the equal-weights score
// rebuilt from the records.
double summed_character_scores() {
    double sum = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        sum += cc.weight * (cc.continuous ? cc.real_steps : double(cc.scored_steps));
    }
    return sum;
}

bool close_to(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)); }

// ---------------------------------------------------------------------------------------------
// The corpus.

struct corpus_case {
    std::string file;  // relative to tests/data/corpus
    std::string trees[2];
    double scores[2];
};

std::vector<corpus_case> corpus_cases() {
    std::vector<corpus_case> cases;
    std::string corpus = source_dir() + "/tests/data/corpus/";
    auto rows = read_tsv(corpus + "MANIFEST.tsv");
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        if (r.size() < 14 || r[10] == "-" || r[12] == "-") continue;
        // Only matrices whose trees were mapped to the names the readers store: those read.
        if (!exists(corpus + "mapped/" + r[12])) continue;
        cases.push_back({r[0], {r[12], r[13]}, {std::stod(r[10]), std::stod(r[11])}});
    }
    return cases;
}

std::string read_command(const std::string& file) {
    std::string path = source_dir() + "/tests/data/corpus/" + file;
    auto ends_with = [&](const char* s) {
        std::string e = s;
        return file.size() >= e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
    };
    // Gaps are missing, as in the listed lengths; the largest files (yeast: 127,026 sites)
    // need more room than the default.
    struct stat st;
    std::string room =
        stat(path.c_str(), &st) == 0 && st.st_size > (512 << 10) ? "mxram 300; " : "";
    if (!ends_with(".fasta")) return room + "nstates nogaps; proc " + path + ";";
    // FASTA files carry no data type: the manifest's is given by hand.
    std::string type = file.find("caenophidia") != std::string::npos ? "prot" : "dna";
    return room + "nstates " + type + "; nstates nogaps; proc & " + path + ";";
}

class CorpusLengths : public ::testing::TestWithParam<corpus_case> {
protected:
    void SetUp() override {
        test::init();
        dovodu = 0;
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
};

TEST_P(CorpusLengths, ReferenceTreesHaveTheirFitchLengths) {
    const corpus_case& k = GetParam();
    std::string mapped = source_dir() + "/tests/data/corpus/mapped/";
    bool ok;
    std::string printed = test::run_commands(read_command(k.file) + " ccode - ) [ /1 .;", &ok);
    ASSERT_TRUE(ok && datonlytag && printed.find("Matrix (") != std::string::npos) << printed;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(k.trees[i]);
        int before = trees_in_mem;
        printed = test::run_commands("proc [ " + mapped + k.trees[i] + ";", &ok);
        ASSERT_TRUE(ok) << printed;
        ASSERT_EQ(trees_in_mem, before + 1) << printed;
        prepare_optimization();
        double score = full_tree_score(mem_tree[trees_in_mem - 1]);
        EXPECT_EQ(score, k.scores[i]);
        EXPECT_EQ(summed_character_scores(), score);
    }
}

std::string corpus_name(const ::testing::TestParamInfo<corpus_case>& info) {
    std::string name;
    for (char c : info.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusLengths, ::testing::ValuesIn(corpus_cases()), corpus_name);

// ---------------------------------------------------------------------------------------------
// The small cases of tests/oracle.

const char* const oracle_cases[] = {
    "asher_nonadditive",  // 126 characters, 2-byte cells
    "asher_wide_cells",   // the same matrix in 4-byte cells
    "zilla_nonadditive",  // 400 rbcL sites, 1-byte cells, IUPAC codes
    "asher_additive",     // additive, some of weight 2 and 3
    "oleary_sankoff",     // step matrices with least cost 2
    "dikow_cstree",       // a branching state tree
    "continuous",         // values, ranges and "?"
    "dikow_asymmetric",   // step matrices that differ by direction, root states restricted
    "mixed_continuous",   // continuous characters before discrete ones, 4-byte cells
};

class OracleScores : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        konk = 3.0;
    }
};

TEST_P(OracleScores, TreesAndCharactersScoreAsExpected) {
    std::string base = source_dir() + "/tests/oracle/fullopt_" + GetParam();
    // expected[konk][tree][char + 1]; char -1 is the tree's score
    std::map<double, std::map<int, std::map<int, double>>> expected;
    auto rows = read_tsv(base + ".tsv");
    ASSERT_GT(rows.size(), 1u) << base << ".tsv";
    for (size_t i = 1; i < rows.size(); ++i)
        expected[std::stod(rows[i][0])][std::stoi(rows[i][1])][std::stoi(rows[i][2])] =
            std::stod(rows[i][3]);
    for (const auto& [k, trees] : expected) {
        SCOPED_TRACE(k == 0 ? std::string("equal weights")
                            : "implied weights, k " + std::to_string(k));
        dovodu = k > 0;
        konk = k > 0 ? k : 3.0;
        bool ok;
        std::string printed =
            test::run_commands("proc " + base + ".dat; proc [ " + base + ".tre;", &ok);
        ASSERT_TRUE(ok && datonlytag && printed.find("Matrix (") != std::string::npos) << printed;
        ASSERT_EQ(trees_in_mem, static_cast<int>(trees.size())) << printed;
        for (const auto& [t, chars] : trees) {
            SCOPED_TRACE("tree " + std::to_string(t));
            ASSERT_EQ(static_cast<int>(chars.size()), nc + 1);
            prepare_optimization();
            double score = full_tree_score(mem_tree[t]);
            EXPECT_PRED2(close_to, score, chars.at(-1));
            int wrong = 0;
            for (int c = 0; c < nc; ++c)
                if (!close_to(charcodes[c].score, chars.at(c)) && ++wrong <= 5)
                    ADD_FAILURE() << "character " << c << ": score " << charcodes[c].score
                                  << ", expected " << chars.at(c);
            EXPECT_EQ(wrong, 0);
            if (k == 0) {
                EXPECT_PRED2(close_to, summed_character_scores(), score);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Oracle, OracleScores, ::testing::ValuesIn(oracle_cases),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
