// Searches under constraints against phangorn: on two 8-taxon matrices every tree "mult" and
// "bbreak" keep under a positive group, a negative group, a constraint tree and a constraint
// tree with a floating taxon is one of the optimal trees of those that keep it, and together
// they are all of them (tests/oracle/make_constraint_search_oracle.R).
#include "mult_support.h"
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace zem::test {
namespace {

std::string constraint_oracle_dir() {
    std::string file = __FILE__;
    const std::string tail = "tests/unit/search/constraint_search_test.cpp";
    return file.substr(0, file.size() - tail.size()) + "tests/oracle/";
}

using clade_set = std::set<std::string>;

struct oracle_case {
    int optimum = -1;
    std::set<clade_set> trees;
};

clade_set split_keys(const std::string& text) {
    clade_set out;
    std::istringstream words(text);
    std::string w;
    while (words >> w) out.insert(w);
    return out;
}

// matrix -> case -> optimum and optimal trees.
std::map<std::string, std::map<std::string, oracle_case>> read_constraint_oracle() {
    std::ifstream in(constraint_oracle_dir() + "constraint_search.tsv");
    EXPECT_TRUE(in);
    std::map<std::string, std::map<std::string, oracle_case>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string kind, matrix, name;
        std::getline(cols, kind, '\t');
        std::getline(cols, matrix, '\t');
        std::getline(cols, name, '\t');
        std::string rest;
        std::getline(cols, rest);
        if (kind == "case")
            out[matrix][name].optimum = std::atoi(rest.c_str());
        else
            out[matrix][name].trees.insert(split_keys(rest));
    }
    return out;
}

// The clades of a stored tree (rooted on taxon 0), of two taxa up to all but two, keyed as the
// oracle writes them.
clade_set clades_of(const int32_t* tree) {
    std::vector<std::vector<int>> below(static_cast<size_t>(nodz));
    for (int t = 0; t < nt; ++t)
        for (int a = tree[t]; a != nt; a = tree[a]) below[static_cast<size_t>(a)].push_back(t);
    clade_set out;
    for (auto& b : below) {
        if (b.size() < 2 || static_cast<int>(b.size()) > nt - 2) continue;
        std::sort(b.begin(), b.end());
        std::string key;
        for (int t : b) key += (key.empty() ? "" : ",") + std::to_string(t);
        out.insert(key);
    }
    return out;
}

class ConstrainedSearchOracle : public MultBase {};

TEST_F(ConstrainedSearchOracle, MultAndBbreakKeepExactlyTheConstrainedOptima) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    const std::map<std::string, const char*> definitions = {
        {"pos", "force +[2 4];"},
        {"neg", "force -[3 4];"},
        {"tree", "force = (0 (1 7) (2 3 4 5 6));"},
        {"float", "force == (0 (1 7) (2 3 4 5));"},
    };
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            ASSERT_TRUE(definitions.count(name));
            std::string out = run_searches("proc " + constraint_oracle_dir() + "bremer_" +
                                           matrix + ".dat; hold 1000; collapse none; " +
                                           definitions.at(name) +
                                           " constrain =; rseed 3; mult = rep 10 hold 50;");
            EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
            for (const char* then : {"mult", "bbreak"}) {
                std::set<clade_set> got;
                for (int t = 0; t < trees_in_mem; ++t) got.insert(clades_of(mem_tree[t]));
                for (const clade_set& g : got) EXPECT_TRUE(want.trees.count(g)) << then;
                EXPECT_EQ(got, want.trees) << then;
                if (std::string(then) == "mult") {
                    out = run_searches("bbreak;");
                    EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                }
            }
            run_searches("constrain -;");
        }
    }
}

}  // namespace
}  // namespace zem::test
