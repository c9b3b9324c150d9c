// Per-character steps, branch lengths and the suboptimality taken from a tree's groups against
// phangorn (tests/oracle/reports_*.tsv, made by tests/oracle/make_reports_oracle.R). Plan: each
// corpus matrix that phangorn reads as ZEM does is read with gaps as missing, every character
// non-additive, active and of weight 1; then
// - "cscores" on its reference tree shows each character's steps as parsimony(site = "site");
// - "blength" on the tree made binary and rooted at taxon 0 shows, for every branch (found by
//   the taxa below it), the number of characters whose most parsimonious state sets at its two
//   ends share no state (ancestral.pars, type "MPR");
// - "subopt:" on that tree takes the collapse cost of its groups that the ordering rule names
//   (the largest without a proportion; with P = 0.5 the one after the lower half), each group
//   costing its branch length under equal weights.
#include "data/data.h"
#include "interp/arena.h"
#include "search/schsup/search_frame.h"
#include "corpus_trees.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct reports_case {
    const char* name;
    const char* file;        // under tests/data/corpus
    const char* fasta_type;  // for FASTA files, which carry none: "dna" or "prot"
};

const reports_case reports_cases[] = {
    {"mites", "morpho/mites.nex", nullptr},
    {"humanchimp", "nexus/humanChimpSNP.nex", nullptr},
    {"primates", "nexus/primates.nex", nullptr},
    {"dna", "nexus/dna.nex", nullptr},
    {"mp_analysis", "nexus/MP_analysis.nex", nullptr},
    {"zakon", "nexus/zakonEtAl2006.11tax.nex", nullptr},
    {"woodmouse", "fasta/woodmouse.fasta", "dna"},
    {"h3n2", "fasta/H3N2_NA_20.fasta", "dna"},
    {"shankarappa", "nexus/Shankarappa.Patient9.nex", nullptr},
    {"caenophidia", "fasta/caenophidia_mos.chars.fasta", "prot"},
};

// The values of a compact table as printed: rows that open with the number of their first
// entry, then one value per entry ("--" for none, read as -1), in order.
std::vector<long> table_values(const std::string& text, const std::string& title) {
    std::vector<long> values;
    size_t at = text.find(title);
    if (at == std::string::npos) return values;
    std::istringstream in(text.substr(at + title.size()));
    std::string line;
    std::getline(in, line);
    bool started = false;
    while (std::getline(in, line)) {
        std::string head = line.substr(0, std::min<size_t>(7, line.size()));
        head.erase(0, head.find_first_not_of(' '));
        bool row = !head.empty() &&
                   std::all_of(head.begin(), head.end(), [](char c) { return std::isdigit(c); });
        if (!row) {
            if (started && line.find_first_not_of(' ') == std::string::npos) continue;
            if (started) break;
            continue;
        }
        started = true;
        if (std::stol(head) != static_cast<long>(values.size())) break;
        std::istringstream cells(line.substr(7));
        for (std::string v; cells >> v;) values.push_back(v == "--" ? -1 : std::stol(v));
    }
    return values;
}

class ReportsOracle : public ::testing::TestWithParam<reports_case> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
};

TEST_P(ReportsOracle, StepsBranchLengthsAndSuboptimalityAreThoseOfPhangorn) {
    const reports_case& k = GetParam();
    const std::string oracle = test::oracle_repo_dir() + "/tests/oracle/reports_" + k.name;
    std::vector<long> site_steps;
    std::map<std::string, long> branch;
    std::ifstream tsv(oracle + ".tsv");
    ASSERT_TRUE(tsv) << oracle;
    for (std::string kind, key; tsv >> kind >> key;) {
        long v;
        tsv >> v;
        if (kind == "site")
            site_steps.push_back(v);
        else
            branch[key] = v;
    }
    std::ifstream tre(oracle + ".tre");
    std::string trees[2];
    ASSERT_TRUE(std::getline(tre, trees[0]) && std::getline(tre, trees[1]));
    const std::string failed =
        test::read_corpus_with_trees(k.file, k.fasta_type, {trees[0], trees[1]});
    ASSERT_EQ(failed, "");
    bool ok;
    std::string printed;
    ASSERT_EQ(static_cast<size_t>(nc), site_steps.size());

    printed = test::run_commands("cscores 0;", &ok);
    ASSERT_TRUE(ok) << printed;
    std::vector<long> steps = table_values(printed, "Tree 0, total length");
    ASSERT_EQ(steps.size(), site_steps.size()) << printed;
    EXPECT_EQ(steps, site_steps);

    printed = test::run_commands("blength 1;", &ok);
    ASSERT_TRUE(ok) << printed;
    std::vector<long> lengths = table_values(printed, "Tree 1, min. branch lengths");
    const int32_t* tree = mem_tree[1];
    const int nodes = tree[nt];
    ASSERT_EQ(lengths.size(), static_cast<size_t>(nodes)) << printed;
    std::vector<double> group_costs;
    size_t found = 0;
    for (int v = 0; v < nodes; ++v) {
        if (v == nt || !tree[v]) continue;
        std::string key = test::taxa_below_key(tree, v);
        auto it = branch.find(key);
        ASSERT_NE(it, branch.end()) << "no branch above taxa " << key;
        EXPECT_EQ(lengths[static_cast<size_t>(v)], it->second) << "branch above taxa " << key;
        ++found;
        if (v > nt) group_costs.push_back(static_cast<double>(it->second));
    }
    EXPECT_EQ(found, branch.size());

    std::sort(group_costs.begin(), group_costs.end());
    const int groups = static_cast<int>(group_costs.size());
    ASSERT_EQ(groups, nt - 2);
    printed = test::run_commands("subopt: 1;", &ok);
    ASSERT_TRUE(ok) << printed;
    EXPECT_EQ(suboptimal, group_costs.back());
    printed = test::run_commands("subopt: 1/0.5;", &ok);
    ASSERT_TRUE(ok) << printed;
    EXPECT_EQ(suboptimal, group_costs[static_cast<size_t>(groups - groups / 2 - 1)]);
    test::run_commands("subopt 0;", &ok);
}

std::string reports_test_name(const ::testing::TestParamInfo<reports_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReportsOracle, ::testing::ValuesIn(reports_cases),
                         reports_test_name);

}  // namespace
