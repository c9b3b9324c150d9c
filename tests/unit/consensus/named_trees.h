// Data sets of taxa named t0, t1, ... with trees read as Newick text, for the comparison
// tests: the trees are stored as the command "tread" stores them.
#pragma once
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

namespace zem::test {

// A data set of n taxa t0 .. t(n-1) (one character) and the trees, tree 0 first ("*" between
// trees), with temporary collapsing by no rule.
inline void load_named_trees(int n, const std::string& trees) {
    std::string m = "1 " + std::to_string(n) + "\n";
    for (int t = 0; t < n; ++t) m += "t" + std::to_string(t) + " 0\n";
    read_matrix((m + ";").c_str());
    bool ok;
    std::string printed = run_commands("collapse none; hold 50; tread " + trees + ";", &ok);
    ASSERT_TRUE(ok) << printed;
}

}  // namespace zem::test
