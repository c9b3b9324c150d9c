// Searches under constraints against phangorn: on two 8-taxon matrices every tree "mult" and
// "bbreak" keep under a positive group, a negative group, a constraint tree and a constraint
// tree with a floating taxon is one of the optimal trees of those that keep it, and together
// they are all of them (tests/oracle/make_constraint_search_oracle.R); "ienum" finds exactly
// them, the floating taxon of the tree constraint given as positive groups ("force /").
#include "clade_support.h"
#include "mult_support.h"
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace zem::test {
namespace {

struct oracle_case {
    int optimum = -1;
    std::set<clade_set> trees;
};

// matrix -> case -> optimum and optimal trees.
std::map<std::string, std::map<std::string, oracle_case>> read_constraint_oracle() {
    std::ifstream in(search_oracle_dir() + "constraint_search.tsv");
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
            std::string out = run_searches("proc " + search_oracle_dir() + "bremer_" +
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

TEST_F(ConstrainedSearchOracle, ImplicitEnumerationFindsExactlyTheConstrainedOptima) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    // The floating taxon 6 of the tree constraint, given as positive groups.
    const std::map<std::string, const char*> definitions = {
        {"pos", "force +[2 4];"},
        {"neg", "force -[3 4];"},
        {"tree", "force = (0 (1 7) (2 3 4 5 6));"},
        {"float", "force / (0 (1 7) (2 3 4 5));"},
    };
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            std::string out = run_searches("proc " + search_oracle_dir() + "bremer_" + matrix +
                                           ".dat; hold 1000; collapse none; " +
                                           definitions.at(name) + " constrain =; ienum;");
            EXPECT_NE(out.find("Constraints enforced during search."), std::string::npos);
            const std::string summary = "Implicit enumeration, " +
                                        std::to_string(want.trees.size()) +
                                        " trees found, score " + std::to_string(want.optimum) +
                                        ".";
            EXPECT_NE(out.find(summary), std::string::npos) << out;
            const auto got = stored_clade_sets();
            EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()), want.trees);
            EXPECT_EQ(got.size(), want.trees.size());
            run_searches("constrain -;");
        }
    }
}

}  // namespace
}  // namespace zem::test
