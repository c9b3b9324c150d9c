// The pruning heuristics against values stored by independent programs (tests/oracle):
// "prunmajor" against a brute force over removal sets (DendroPy reads the trees), the first
// score of "prupdn" against the formula on ape's clade counts of the pruned trees, and the
// first pass of "pcrprune (maj 100)" against the PCR values of the comparisons' triplet brute
// force.
#include "consensus/conflicts.h"
#include "consensus/group_compat.h"
#include "consensus/consensus.h"
#include "data/data.h"
#include "interp/output.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string prune_source_dir() { return test::repo_dir(); }

std::vector<std::string> split_on(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, sep))
        if (!item.empty()) out.push_back(item);
    return out;
}

// "xread" of n taxa t0 .. t(n-1) and one character.
std::string prune_matrix(int n) {
    std::string text = "xread 1 " + std::to_string(n);
    for (int t = 0; t < n; ++t) text += " t" + std::to_string(t) + " 0";
    return text + " ; collapse none; hold 100;";
}

// Newick trees joined by ";" as one "tread" (blanks for commas, "*" between trees).
std::string prune_tread(const std::string& newick) {
    std::string text = "tread ";
    bool first = true;
    for (const std::string& t : split_on(newick, ';')) {
        if (!first) text += " * ";
        first = false;
        std::string body = t;
        std::replace(body.begin(), body.end(), ',', ' ');
        text += body;
    }
    return text + ";";
}

struct prune_oracle_guard {
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses;
    double p = 0.333;
    ~prune_oracle_guard() { collapse_consensuses = collapse; }
};

}  // namespace

// The global listing of "prunmajor =99" holds every taxon with a positive total, in order of
// decreasing total (ties from the highest taxon down), each at its total over the first's.
TEST(PruneHeuristicsOracle, PrunmajorTotalsMatchTheBruteForce) {
    prune_oracle_guard guard;
    auto rows = test::read_tsv(prune_source_dir() + "/tests/oracle/prunmajor_brute.tsv");
    ASSERT_GT(rows.size(), 20u);
    const std::regex line(R"(^   ([0-9.]+) +([0-9]+)  t[0-9]+)");
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE("case " + r[0]);
        std::vector<int> totals;
        for (const std::string& v : split_on(r[7], ',')) totals.push_back(std::stoi(v));
        int n = static_cast<int>(totals.size());
        std::string options = r[1] == "fd" ? "=99 * 0" : "=99 0";
        if (r[5] != "-") options += " \\ " + std::string(r[5]);
        bool ok;
        std::string out = test::run_commands(
            prune_matrix(n) + prune_tread(r[6]) + " report-; prunmajor & " + r[2] +
                "; prunmajor [" + r[3] + " " + r[4] + "; prunmajor " + options + ";",
            &ok);
        ASSERT_TRUE(ok) << out;
        std::vector<int> order;
        for (int t = 0; t < n; ++t)
            if (totals[t] > 0) order.push_back(t);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return totals[a] != totals[b] ? totals[a] > totals[b] : a > b;
        });
        std::vector<std::pair<double, int>> got;
        std::stringstream lines(out.substr(out.find("Global results:")));
        std::string text;
        while (std::getline(lines, text)) {
            std::smatch m;
            if (std::regex_search(text, m, line)) got.emplace_back(std::stod(m[1]), std::stoi(m[2]));
        }
        ASSERT_EQ(got.size(), order.size()) << out;
        for (size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(got[k].second, order[k]);
            EXPECT_NEAR(got[k].first, static_cast<double>(totals[order[k]]) / totals[order[0]],
                        0.006);
        }
    }
    maxgpprop = 0.333;
    wtinside = wtoutside = 1;
}

// "Initial set, ..." of "prupdn" in both directions, against the formula on ape's counts.
TEST(PruneHeuristicsOracle, PrupdnInitialScoresMatchApeCounts) {
    prune_oracle_guard guard;
    auto rows = test::read_tsv(prune_source_dir() + "/tests/oracle/prupdn_scores.tsv");
    ASSERT_GT(rows.size(), 40u);
    const std::regex initial(R"(Initial set, (no|[0-9]+) prunes, score ([0-9.]+))");
    std::string loaded;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE("set " + r[0] + " " + r[1] + " cut " + r[2] + " factor " + r[3] + " taxa " +
                     r[4] + " ignored " + r[5]);
        std::string base = prune_source_dir() + "/tests/oracle/majority_" + r[0];
        std::string cands;
        for (const std::string& t : split_on(r[4], ',')) cands += " " + t;
        std::string ignored = r[5] == "-" ? "" : " / " + std::string(r[5]);
        bool ok;
        std::string out = test::run_commands(
            "proc " + base + ".dat; collapse none; hold 100; proc [ " + base +
                ".tre; report=; agroup =3" + cands + "; prupdn 3 4 " +
                (r[1] == "up" ? "<" : ">") + " &" + r[2] + " :" + r[3] + " =1 !1" + ignored +
                ";",
            &ok);
        ASSERT_TRUE(ok) << out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, initial)) << out;
        EXPECT_NEAR(std::stod(m[2]), std::stod(r[6]), 0.0006) << out;
        if (r[1] == "down")
            EXPECT_EQ(m[1], "no");
        else
            EXPECT_EQ(std::stoi(m[1]), static_cast<int>(split_on(r[4], ',').size()));
    }
    taxremwt = 0.5;
}

// "pcrprune (maj 100)": the first pass removes the taxa of the least PCR value (every taxon
// when at most one value lies below 1), and says how many when four or more remain.
TEST(PruneHeuristicsOracle, PcrpruneFirstPassFollowsThePcrValues) {
    prune_oracle_guard guard;
    int checked = 0;
    for (int set = 1; set <= 5; ++set) {
        SCOPED_TRACE("compare set " + std::to_string(set));
        std::string base = prune_source_dir() + "/tests/oracle/compare_" + std::to_string(set);
        std::map<int, double> pcr;
        for (const auto& r : test::read_tsv(base + ".tsv"))
            if (!r.empty() && r[0] == "pcr") pcr[std::stoi(r[1])] = std::stod(r[2]);
        ASSERT_GE(pcr.size(), 6u);
        std::set<double> below;
        double least = 2;
        for (const auto& [t, v] : pcr) {
            if (v < 1 - 1e-9) below.insert(v);
            least = std::min(least, v);
        }
        int m = static_cast<int>(pcr.size()), removed = 0;
        for (const auto& [t, v] : pcr)
            if (below.size() <= 1 || v < least + 1e-9) ++removed;
        bool ok;
        std::string out = test::run_commands("proc " + base + ".dat; collapse none; hold 100; proc [ " +
                                                 base + ".tre; report=; pcrprune (maj 100) =1 :0.5;",
                                             &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_NE(out.find("Original tree (no taxa removed"), std::string::npos) << out;
        std::string said = std::to_string(removed) + " taxa removed";
        if (m - removed >= 4) {
            bool improved = out.find("Tree with " + said) != std::string::npos;
            bool not_improved = out.find("No improvement found with " + said) != std::string::npos;
            EXPECT_TRUE(improved || not_improved) << said << "\n" << out;
            ++checked;
        } else {
            EXPECT_EQ(out.find("taxa removed ("), std::string::npos) << out;
            EXPECT_EQ(out.find("No improvement"), std::string::npos) << out;
        }
    }
    EXPECT_GE(checked, 2);
}
