// Searches under constraints against phangorn: on two 8-taxon matrices every tree "mult" and
// "bbreak" keep under a positive group, a negative group, a constraint tree and a constraint
// tree with a floating taxon is one of the optimal trees of those that keep it, and together
// they are all of them (tests/oracle/make_constraint_search_oracle.R). The same holds with
// selected addition sequences, and for move-limited swapping with a limit beyond the tree;
// with a limit of 2 (TBR and SPR moves) every tree kept still keeps the constraint.
#include "mult_support.h"
#include "search/swappers.h"
#include "search/wagner.h"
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

class ConstrainedSearchOracle : public MultBase {
protected:
    void TearDown() override {
        selected_addseqs = use_minimum_addseq = 0;
        tbr_distlim = 0;
        run_searches("constrain -; bbreak: tbr;");
        MultBase::TearDown();
    }
};

const std::map<std::string, const char*> constraint_definitions = {
    {"pos", "force +[2 4];"},
    {"neg", "force -[3 4];"},
    {"tree", "force = (0 (1 7) (2 3 4 5 6));"},
    {"float", "force == (0 (1 7) (2 3 4 5));"},
};

// Whether a tree (its clades) keeps the constraint of the case, checked on its groups.
bool keeps_constraint(const std::string& name, const clade_set& c) {
    auto has = [&c](const char* key) { return c.count(key) > 0; };
    if (name == "pos") return has("2,4");
    if (name == "neg") return !has("3,4");
    if (name == "tree") return has("1,7") && has("2,3,4,5,6");
    return (has("1,7") || has("1,6,7")) && (has("2,3,4,5") || has("2,3,4,5,6"));
}

std::set<clade_set> kept_clades() {
    std::set<clade_set> got;
    for (int t = 0; t < trees_in_mem; ++t) got.insert(clades_of(mem_tree[t]));
    return got;
}

TEST_F(ConstrainedSearchOracle, MultAndBbreakKeepExactlyTheConstrainedOptima) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    const auto& definitions = constraint_definitions;
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            ASSERT_TRUE(definitions.count(name));
            std::string out =
                run_searches("proc " + constraint_oracle_dir() + "bremer_" + matrix +
                             ".dat; hold 1000; collapse none; " + definitions.at(name) +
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

TEST_F(ConstrainedSearchOracle, SelectedSequencesAndLimitedSwapsKeepTheConstraints) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            const std::string start = "proc " + constraint_oracle_dir() + "bremer_" + matrix +
                                      ".dat; hold 1000; collapse none; " +
                                      constraint_definitions.at(name) + " constrain =; rseed 3; ";
            // Selected sequences (largest difference, closest taxa first), then TBR.
            for (const char* seqs : {"sas 3", "cas 2"}) {
                SCOPED_TRACE(seqs);
                std::string out = run_searches(start + "mult = rep 6 hold 50 tbr " + seqs + ";");
                EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(want.trees.count(g));
                run_searches("constrain -; mult: ras;");
            }
            // Limited moves from Wagner trees: a limit of 2 keeps the constraint; one beyond
            // the tree finds exactly the constrained optima.
            for (const char* moves : {"tbr", "spr"}) {
                SCOPED_TRACE(moves);
                run_searches(start + "mult = rep 5 hold 10 wagner;");
                run_searches(std::string("bbreak = ") + moves + " limit 2;");
                ASSERT_GE(trees_in_mem, 1);
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(keeps_constraint(name, g));
                std::string out = run_searches("bbreak = tbr limit 30;");
                EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(want.trees.count(g));
                run_searches("constrain -; bbreak: nolimit; keep 0; mult: tbr;");
            }
        }
    }
}

}  // namespace
}  // namespace zem::test
