// Extended implied weighting scored by full optimization against stored expected fits. Plan:
// the matrices and trees of tests/oracle/fullopt_<case> (non-additive at two cell widths, DNA,
// additive, step matrices, a state tree, continuous, continuous with discrete and inactive
// characters; binary trees, polytomies and a bush) are read with implied weighting on under the
// settings of tests/oracle/xiw_configs.tsv (weighting sets of fixed size and by codon position,
// constant-weight characters with their step and factor, concavities of characters and sets,
// the missing-entry model), and every tree's full_tree_score equals its fit in
// tests/oracle/xiw_scores.tsv to 1e-9 (made by tests/oracle/make_xiw_oracle.R from the stored
// steps of every character).
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

std::vector<std::vector<std::string>> tsv_rows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

struct xiw_setting {
    std::string name, commands;
    double konk;
    std::vector<double> scores;  // by tree
};

std::vector<xiw_setting> settings_of(const std::string& name) {
    std::vector<xiw_setting> out;
    for (auto& r : tsv_rows(oracle_dir() + "xiw_configs.tsv"))
        if (r.size() == 4 && r[0] == name) out.push_back({r[1], r[3], std::stod(r[2]), {}});
    for (auto& r : tsv_rows(oracle_dir() + "xiw_scores.tsv"))
        for (xiw_setting& s : out)
            if (r.size() == 4 && r[0] == name && r[1] == s.name) {
                size_t t = std::stoul(r[2]);
                if (s.scores.size() <= t) s.scores.resize(t + 1, -1);
                s.scores[t] = std::stod(r[3]);
            }
    return out;
}

class XiwOracle : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        xdovodu_stat = 0;
        multik_is_on = 0;
        multik_missfactor = 0.5;
        konk = 3.0;
        // The continuous matrices are read after "nstates cont": the next reader of plain
        // numbers must not take their cells as measures.
        bool ok;
        test::run_commands("nstates 16;", &ok);
    }
};

TEST_P(XiwOracle, TreesScoreTheirStoredFits) {
    const std::string base = oracle_dir() + "fullopt_" + GetParam();
    const std::vector<xiw_setting> settings = settings_of(GetParam());
    ASSERT_GE(settings.size(), 3u);
    for (const xiw_setting& s : settings) {
        SCOPED_TRACE(s.name + ": " + s.commands);
        dovodu = 1;
        konk = s.konk;
        multik_is_on = 0;
        multik_missfactor = 0.5;
        bool ok;
        std::string printed = test::run_commands(
            "proc " + base + ".dat; proc [ " + base + ".tre; " + s.commands, &ok);
        ASSERT_TRUE(ok && datonlytag && xdovodu_stat) << printed;
        ASSERT_EQ(trees_in_mem, static_cast<int>(s.scores.size())) << printed;
        for (int t = 0; t < trees_in_mem; ++t) {
            prepare_optimization();
            EXPECT_NEAR(full_tree_score(mem_tree[t]), s.scores[static_cast<size_t>(t)], 1e-9)
                << "tree " << t;
        }
        wipe_data();
    }
}

const char* const xiw_cases[] = {
    "asher_nonadditive", "asher_wide_cells", "zilla_nonadditive", "asher_additive",
    "oleary_sankoff",    "dikow_cstree",     "continuous",        "mixed_continuous",
};

INSTANTIATE_TEST_SUITE_P(Oracle, XiwOracle, ::testing::ValuesIn(xiw_cases),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
