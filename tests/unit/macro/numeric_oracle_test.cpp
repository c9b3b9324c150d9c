// The numeric names against stored oracles (tests/oracle/numeric_*.tsv, see their make_*
// scripts): "spearman" against R's Spearman correlation without ties and Pearson's on dense
// ranks with ties, "stddev" against NumPy's sample standard deviation, and the count of
// unrooted binary trees against ape's howmanytrees.
#include "consensus/group_compat.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/numeric_helpers.h"
#include "macro_support.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string numeric_oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// The rows of a tab-separated table, header skipped.
std::vector<std::vector<std::string>> read_oracle_rows(const std::string& name) {
    // A file that cannot be opened gives no rows, which the callers notice by checking the row
    // count.
    std::ifstream in(numeric_oracle_dir() + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The values stay text, so that they go into the "set" commands exactly as the table spells them.
// Empty text gives an empty list.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string f;
    while (std::getline(s, f, ',')) out.push_back(f);
    return out;
}

// Declares the array and stores the values in it, one "set" each.
void store_oracle_array(const std::string& name, const std::vector<std::string>& values) {
    // Macros must be on by now, and the name not yet in use. A failed assertion ends this helper,
    // not the test that called it.
    ASSERT_TRUE(test::run_commands("var: " + name + "[" + std::to_string(values.size()) + "];"));
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(test::run_commands("set " + name + "[" + std::to_string(i) + "] " + values[i] + ";"));
}

// SetUp leaves macros off, since each row of a table turns them on for itself.
class NumericOracle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::macros_off_with_default_settings()); }
    void TearDown() override { test::run_commands("macro-;"); }
};

}  // namespace

TEST_F(NumericOracle, SpearmanEqualsRanksCorrelatedInR) {
    auto rows = read_oracle_rows("numeric_spearman.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        // Turning macros off and on drops the variables of the previous row, so r, a and b can be
        // declared again with the lengths of this row.
        ASSERT_TRUE(test::run_commands("macro-; macro=; var: r;"));
        store_oracle_array("a", split_commas(row[1]));
        store_oracle_array("b", split_commas(row[2]));
        ASSERT_TRUE(test::run_commands("set r spearman[a b];")) << row[0];
        // The coefficient is checked in two places: in the global that the calculation leaves
        // behind, and in r, where it has also passed through the expression evaluator and the
        // store.
        EXPECT_NEAR(last_correl_r, std::stod(row[3]), 1e-12) << row[0];
        EXPECT_NEAR(cell_value(lookup_variable_name("r")), std::stod(row[3]), 1e-12) << row[0];
    }
}

TEST_F(NumericOracle, StddevEqualsNumPy) {
    auto rows = read_oracle_rows("numeric_stddev.tsv");
    ASSERT_GE(rows.size(), 5u);
    for (auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        ASSERT_TRUE(test::run_commands("macro-; macro=; var: r;"));
        store_oracle_array("s", split_commas(row[1]));
        ASSERT_TRUE(test::run_commands("set r stddev[s];")) << row[0];
        double want = std::stod(row[2]);
        // The tolerance is absolute near zero and relative for large values: about 1e-12 for a
        // deviation of 0, about 1e-9 for one of 1000.
        EXPECT_NEAR(cell_value(lookup_variable_name("r")), want, 1e-12 * (1 + want)) << row[0];
    }
}

// Calls the function directly, so neither macros nor the fixture are needed.
TEST(NumericOracleTrees, UnrootedTreeCountsEqualApe) {
    auto rows = read_oracle_rows("numeric_numclads.tsv");
    ASSERT_EQ(rows.size(), 40u);
    for (auto& row : rows) {
        double want = std::stod(row[1]);
        // The margin is purely relative because the counts soon outgrow exact doubles. From 18
        // leaves on they are odd numbers above 2^53, which a double can only round.
        EXPECT_NEAR(num_unrooted_trees(std::stoi(row[0])), want, want * 1e-14) << row[0];
    }
}
