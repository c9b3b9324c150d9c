// Characters converted from complexes against stored expected lengths. Plan: each matrix of
// tests/oracle/complex_<case>.dat is converted with "smatrix &" and its trees (complex_<case>.tre,
// rooted on the first taxon, one with polytomies) are scored with full optimization; every
// converted character must take the steps of complex_<case>.tsv: the sum of the subordinates'
// Fitch lengths where the structure is present everywhere, and the Sankoff lengths over the
// combined states (costs built independently from the rules of the conversion) for absent
// structures, moved weights and a nested complex. The searches of "usminmax !" and "smatrix
// &+" must reach the least length over every tree (complex_minima_search.tsv). The expected
// values come from tests/oracle/make_complex_oracle.R.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// Rows of a tab-separated file after its header, as integers.
std::vector<std::vector<int>> read_rows(const std::string& path) {
    std::vector<std::vector<int>> rows;
    auto text = test::read_tsv(path);
    for (size_t i = 1; i < text.size(); ++i) {
        rows.emplace_back();
        for (const std::string& field : text[i]) rows.back().push_back(std::stoi(field));
    }
    return rows;
}

class ComplexOracle : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        user_maxstate = 0;
    }
    static std::string commands(const std::string& text) {
        bool ok;
        return test::run_commands(text, &ok);
    }
};

TEST_P(ComplexOracle, ConvertedCharactersTakeTheirLengths) {
    std::string base = oracle_dir() + "complex_" + GetParam();
    auto rows = read_rows(base + ".tsv");
    ASSERT_FALSE(rows.empty()) << base << ".tsv";
    std::string out = commands("proc " + base + ".dat; smatrix &; proc [ " + base + ".tre;");
    ASSERT_NE(out.find("Converted "), std::string::npos) << out;
    ASSERT_GT(trees_in_mem, 0) << out;
    int scored = -1;
    for (const auto& r : rows) {
        int tree = r[0], c = r[1], steps = r[2];
        ASSERT_LT(tree, trees_in_mem);
        if (tree != scored) {
            prepare_optimization();
            full_tree_score(mem_tree[tree]);
            scored = tree;
        }
        EXPECT_TRUE(charcodes[c].sankoff) << c;
        EXPECT_EQ(static_cast<int>(charcodes[c].scored_steps), steps)
            << "tree " << tree << ", character " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComplexOracle,
                         ::testing::Values("present", "absent", "nested", "minima"));

TEST(ComplexMinima, SearchesReachTheLeastLength) {
    test::init();
    std::string data = oracle_dir() + "complex_minima.dat";
    auto rows = read_rows(oracle_dir() + "complex_minima_search.tsv");
    ASSERT_FALSE(rows.empty());
    for (const char* form : {"smatrix &; usminmax !;", "smatrix &+;"}) {
        SCOPED_TRACE(form);
        bool ok;
        std::string out = test::run_commands("rseed 1; proc " + data + "; " + form, &ok);
        ASSERT_NE(out.find("Converted "), std::string::npos) << out;
        for (const auto& r : rows)
            EXPECT_EQ(static_cast<int>(charcodes[r[0]].user_min), r[1]) << "character " << r[0];
        wipe_data();
    }
}

}  // namespace
