// Constraints against a stored oracle (tests/oracle/constraint_*.tsv, decided with DendroPy by
// make_constraint_oracle.py): random trees of twelve taxa (polytomies, missing taxa, any root)
// and positive and negative groups with floaters and global floaters. Plan: for every tree,
// the cells of "mono *" (fulfilled, violated, untestable) and whether the tree meets them all.
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "interp/tables.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string constraint_oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// The rows the table printer is handed, one per call.
std::vector<std::vector<int32_t>> printed_rows;
int capture_table(int from, int to, int32_t* values) {
    printed_rows.emplace_back(values + from, values + to);
    return 1;
}

TEST(ConstraintOracle, MonoTablesAgreeWithDendroPy) {
    test::init();
    int sets = 0, cells = 0;
    for (int k = 1; k <= 4; ++k) {
        const std::string base = constraint_oracle_dir() + "constraint_" + std::to_string(k);
        std::ifstream in(base + ".tsv");
        ASSERT_TRUE(in) << base;
        std::string force;
        std::getline(in, force);
        bool ok;
        std::string said = test::run_commands(
            "proc " + base + ".dat; hold 100; proc [ " + base + ".tre; " + force, &ok);
        ASSERT_TRUE(ok) << said;
        ASSERT_EQ(trees_in_mem, 30) << said;
        // "mono *" prints one row per tree; the oracle's codes are the cells negated.
        int_table_fn kept = printable;
        printable = capture_table;
        printed_rows.clear();
        said = test::run_commands("mono *;", &ok);
        printable = kept;
        ASSERT_EQ(printed_rows.size(), 30u) << said;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            int tree, meets;
            words >> word >> tree >> meets;
            std::vector<int32_t> want;
            int code;
            while (words >> code) want.push_back(-code);
            EXPECT_EQ(printed_rows[static_cast<size_t>(tree)], want)
                << "set " << k << " tree " << tree;
            EXPECT_EQ(tree_meets_constraints(mem_tree[tree]), meets)
                << "set " << k << " tree " << tree;
            cells += static_cast<int>(want.size());
        }
        ++sets;
        test::run_commands("force ];", &ok);
    }
    EXPECT_EQ(sets, 4);
    EXPECT_EQ(cells, 4 * 30 * 5);
}

}  // namespace
