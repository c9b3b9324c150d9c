// Majority, frequency differences and combinable components against stored oracles
// (tests/oracle/majority_*.exp from ape, freqdif_*.exp from a brute force over DendroPy's
// reading of the same trees). Plan: for random sets with clades exactly at the cuts and for
// trees found by searches, the majority-rule tree and counts at cuts 50 to 100 by both
// algorithms, the array form and "majority" itself; ape's consensus at 50; a reference tree's
// frequencies among all trees and among the others; frequency differences at several cuts,
// of a reference tree listed and in the array form (GC values); combinable components.
#include "consensus/combinable.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/frequency_cmds.h"
#include "consensus/group_table.h"
#include "consensus/majority.h"
#include "consensus/resampling_summaries.h"
#include "consensus/strict.h"
#include "consensus_trees.h"
#include "interp/arena.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace zem;
using V = std::vector<int32_t>;
using clade = std::vector<int>;
using valued = std::map<clade, int>;

namespace {

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

struct oracle_set {
    std::string name, matrix, trees;
};

std::vector<oracle_set> oracle_sets() {
    std::vector<oracle_set> sets;
    for (int k = 1; k <= 8; ++k) {
        std::string base = oracle_dir() + "majority_" + std::to_string(k);
        sets.push_back({std::to_string(k), base + ".dat", base + ".tre"});
    }
    for (const char* cs : {"asher_nonadditive", "zilla_nonadditive", "dikow_cstree",
                           "oleary_sankoff", "dikow_asymmetric"})
        sets.push_back({cs, oracle_dir() + "fullopt_" + cs + ".dat",
                        oracle_dir() + "search_consensus_" + cs + ".tre"});
    return sets;
}

// The lines of an expected file: the leading word, the numbers that follow it.
std::multimap<std::string, std::vector<int>> read_expected(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::multimap<std::string, std::vector<int>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        std::vector<int> numbers;
        int v;
        while (words >> v) numbers.push_back(v);
        out.emplace(word, numbers);
    }
    return out;
}

// Lines "word VALUE TAXA..." as clades with the value in column `which` (0 the first).
valued clades_of(const std::multimap<std::string, std::vector<int>>& lines, const char* word,
                 int values = 1, int which = 0) {
    valued out;
    auto range = lines.equal_range(word);
    for (auto it = range.first; it != range.second; ++it) {
        const std::vector<int>& n = it->second;
        out[clade(n.begin() + values, n.end())] = values ? n[static_cast<size_t>(which)] : 0;
    }
    return out;
}

// The clades of a ZEM tree (internal nodes other than the root) with one value per node.
valued node_values(const int32_t* tree, const int32_t* values) {
    std::vector<clade> below(static_cast<size_t>(tree[nt]));
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        for (int a = tree[t]; a != nt; a = tree[a]) below[static_cast<size_t>(a)].push_back(t);
    }
    valued out;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        clade c = below[static_cast<size_t>(v)];
        std::sort(c.begin(), c.end());
        out[c] = values ? values[v] : 0;
    }
    return out;
}

valued at_least(const valued& m, int threshold) {
    valued out;
    for (auto& [c, k] : m)
        if (k >= threshold) out[c] = k;
    return out;
}

valued percent(const valued& m, int N) {
    valued out;
    for (auto& [c, k] : m) out[c] = k * 100 / N;
    return out;
}

int threshold_of(int cut, int N) { return static_cast<int>(std::floor(cut * N / 100.0)) + 1; }

struct oracle_scope {
    bool ready = (test::init(), true);
    int low = use_low_budget_only, ref = freq_reftree, mcut = majorcut, fcut = freqdifcut;
    double cut = freq_cut;
    ~oracle_scope() {
        use_low_budget_only = low;
        freq_reftree = ref;
        freq_cut = cut;
        majorcut = mcut;
        freqdifcut = fcut;
        collapse_consensuses = 1;
    }
};

// Reads the set's matrix and trees; returns the number of trees.
int load(const oracle_set& s) {
    bool ok;
    std::string printed = test::run_commands(
        "proc " + s.matrix + "; collapse none; hold 1000; proc [ " + s.trees + ";", &ok);
    EXPECT_TRUE(ok) << printed;
    collapse_consensuses = 1;  // the rule in force is none
    return trees_in_mem;
}

// A list worker's values on the tree it stored (the last tree of the buffer), or on the
// stored tree it reported on.
valued worker_values(int (*worker)(int32_t**, int), const std::string& options, int tree = -1) {
    static int (*held)(int32_t**, int);
    static valued* result;
    static int on;
    valued out;
    held = worker;
    result = &out;
    on = tree;
    bool done;
    std::string printed = test::run_handler(
        [] {
            int32_t* values = nullptr;
            held(&values, -1);
            *result = node_values(mem_tree[on < 0 ? trees_in_mem - 1 : on], values);
        },
        options.c_str(), &done);
    EXPECT_TRUE(done) << printed;
    return out;
}

V fresh() { return V(static_cast<size_t>(nodz), 0); }

TEST(FrequencyOracle, MajorityRuleAgainstApe) {
    oracle_scope scope;
    for (const oracle_set& s : oracle_sets()) {
        auto lines = read_expected(oracle_dir() + "majority_" + s.name + ".exp");
        int N = load(s);
        ASSERT_EQ(N, lines.find("trees")->second[0]) << s.name;
        valued counts = clades_of(lines, "clade");
        freq_reftree = -1;
        for (int cut : {50, 51, 60, 75, 99, 100}) {
            valued expect = at_least(counts, threshold_of(cut, N));
            freq_cut = cut;
            for (int low = 0; low < 2; ++low) {
                use_low_budget_only = low;
                V out = fresh(), c = fresh();
                std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
                majority_consensus(mem_tree, out.data(), N, nullptr, low ? nullptr : excl.data(),
                                   c.data());
                ASSERT_EQ(node_values(out.data(), c.data()), expect)
                    << s.name << " cut " << cut << " low-memory " << low;
            }
            V out = fresh(), c = fresh();
            majority_consensus_all(mem_tree, out.data(), N, nullptr, c.data());
            ASSERT_EQ(node_values(out.data(), c.data()), expect) << s.name << " array, cut " << cut;
            // The command's own path, in per cent.
            EXPECT_EQ(worker_values(freqlist_run,
                                    "=" + std::to_string(cut) + " * 0." + std::to_string(N - 1)),
                      percent(expect, N))
                << s.name << " freqlist, cut " << cut;
            if (cut == 50) {
                valued ape = clades_of(lines, "ape50", 0);
                valued ours;
                for (auto& [cl, k] : expect) ours[cl] = 0;
                EXPECT_EQ(ours, ape) << s.name << " against consensus(p = 0.5)";
            }
        }
    }
}

TEST(FrequencyOracle, ReferenceFrequenciesAgainstApe) {
    oracle_scope scope;
    for (const oracle_set& s : oracle_sets()) {
        auto lines = read_expected(oracle_dir() + "majority_" + s.name + ".exp");
        int N = load(s);
        valued among_all = clades_of(lines, "ref", 2, 0);
        valued among_others = clades_of(lines, "ref", 2, 1);
        freq_reftree = 0;
        std::vector<int8_t> others(static_cast<size_t>(N), 1);
        others[0] = 0;
        for (int low = 0; low < 2; ++low) {
            use_low_budget_only = low;
            V out = fresh(), c = fresh();
            majority_consensus(mem_tree, out.data(), N, nullptr, nullptr, c.data());
            EXPECT_EQ(node_values(out.data(), c.data()), among_all) << s.name << " low " << low;
            majority_consensus(mem_tree, out.data(), N, others.data(), nullptr, c.data());
            EXPECT_EQ(node_values(out.data(), c.data()), among_others) << s.name << " low " << low;
            majority_consensus_all(mem_tree, out.data(), N, nullptr, c.data());
            EXPECT_EQ(node_values(out.data(), c.data()), among_others) << s.name << " array";
        }
        // "[0]" and "[0] 1.(N-1)" through the list worker: the reference tree's nodes with
        // their percentages.
        EXPECT_EQ(worker_values(freqlist_run, "[0]", 0), percent(among_all, N)) << s.name;
        EXPECT_EQ(worker_values(freqlist_run, "[0] 1." + std::to_string(N - 1), 0),
                  percent(among_others, N - 1))
            << s.name;
        freq_reftree = -1;
    }
}

TEST(FrequencyOracle, FrequencyDifferencesAgainstBruteForce) {
    oracle_scope scope;
    for (const oracle_set& s : oracle_sets()) {
        auto lines = read_expected(oracle_dir() + "freqdif_" + s.name + ".exp");
        int N = load(s);
        ASSERT_EQ(N, lines.find("trees")->second[0]) << s.name;
        valued fd = clades_of(lines, "fd");
        freq_reftree = -1;
        for (int cut : {0, 20, 50, 80}) {
            valued expect = at_least(fd, threshold_of(cut, N));
            freq_cut = cut;
            V out = fresh(), c = fresh();
            freqdif_list_core(mem_tree, out.data(), N, nullptr, nullptr, c.data());
            ASSERT_EQ(node_values(out.data(), c.data()), expect) << s.name << " cut " << cut;
            EXPECT_EQ(worker_values(freqdlist_run,
                                    "=" + std::to_string(cut) + " * 0." + std::to_string(N - 1)),
                      percent(expect, N))
                << s.name << " freqdlist, cut " << cut;
        }
        // The first tree as reference, listed among all trees: its clades' differences.
        valued ref_fd;
        for (auto& [cl, k] : node_values(mem_tree[0], nullptr)) ref_fd[cl] = fd.at(cl);
        freq_reftree = 0;
        V out = fresh(), c = fresh();
        std::vector<int8_t> listed(static_cast<size_t>(N), 1);
        freqdif_list_core(mem_tree, out.data(), N, listed.data(), nullptr, c.data());
        EXPECT_EQ(node_values(out.data(), c.data()), ref_fd) << s.name << " reference listed";
        // Without a list the reference's own occurrence does not count, nor in the array
        // form: the GC values of the resampling summary, against the other trees.
        valued gc = clades_of(lines, "gc");
        freqdif_list_core(mem_tree, out.data(), N, nullptr, nullptr, c.data());
        EXPECT_EQ(node_values(out.data(), c.data()), gc) << s.name << " reference, no list";
        freqdif_array_core(mem_tree, out.data(), N, nullptr, c.data());
        EXPECT_EQ(node_values(out.data(), c.data()), gc) << s.name << " GC values";
        double sum = 0;
        for (auto& [cl, k] : gc) sum += k * 100.0 / (N - 1);
        {
            test::capture log;
            EXPECT_NEAR(resampling_gc_report(3, 0, mem_tree, N, out.data(), 0, N, 0, nullptr), sum,
                        1e-9)
                << s.name;
        }
        freq_reftree = -1;
    }
}

TEST(FrequencyOracle, CombinableComponentsAgainstBruteForce) {
    oracle_scope scope;
    for (const oracle_set& s : oracle_sets()) {
        auto lines = read_expected(oracle_dir() + "freqdif_" + s.name + ".exp");
        int N = load(s);
        valued expect = clades_of(lines, "comcomp");
        V out = fresh(), c = fresh();
        combinable_consensus_core(mem_tree, out.data(), N, nullptr, nullptr, c.data());
        EXPECT_EQ(node_values(out.data(), c.data()), expect) << s.name;
        bool ok;
        test::run_commands("comcomp *;", &ok);
        ASSERT_TRUE(ok);
        valued stored = node_values(mem_tree[N], nullptr);
        valued keys;
        for (auto& [cl, k] : expect) keys[cl] = 0;
        EXPECT_EQ(stored, keys) << s.name << " comcomp *";
    }
}

}  // namespace
