// The iterators against independent oracles:
// - the complete trees "bandb" generates for 4 to 7 taxa are phangorn's allTrees(n), as split
//   sets (tests/oracle/bandb_alltrees_<n>.txt), and the body runs 3, 18, 123, 1068 times;
// - the distinct unrooted trees "sprit +" presents are those of a brute-force regrafting of
//   every subtree not holding the root onto every branch outside it, and those of "tbrit +"
//   the TBR neighbours of tests/unit/search/tree_moves.h, on random trees of 5 to 9 taxa;
// - "iterrecs" yields each most parsimonious reconstruction of an exhaustive enumeration
//   (tests/unit/state_assignments.h) exactly once: non-additive, additive and step-matrix
//   characters, polymorphic and missing cells, binary trees and polytomies;
// - "combine" yields the sets of Python's itertools, in its own order
//   (tests/oracle/combine_itertools.txt).
#include "data/data.h"
#include "display/display.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro_support.h"
#include "random_tree.h"
#include "search/tree_moves.h"
#include "state_assignments.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;
using test::run_commands;
using test::tree_vec;

namespace {

std::string oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// A matrix of n taxa t0 .. t(n-1) and one character, read with macros off; then macros on.
void start_with_taxa(int n, const char* extra = "") {
    ASSERT_TRUE(test::macros_off_with_default_settings());
    std::string m = "1 " + std::to_string(n) + "\n";
    for (int t = 0; t < n; ++t) m += "t" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    m += ";";
    test::read_matrix(m.c_str());
    ASSERT_TRUE(run_commands(std::string("keep 0; hold 3000; macro=; ") + extra));
}

tree_vec stored_tree(int i) {
    tree_vec t(mem_tree[i], mem_tree[i] + nodz);
    for (int32_t& v : t) v &= 0x7FFFFFFF;
    return t;
}

// The nontrivial splits of a tree: each the side without taxon 0, as "a,b,c"; sorted.
std::string split_line(const tree_vec& t) {
    std::vector<std::string> splits;
    const int nodes = t[static_cast<size_t>(nt)];
    for (int v = nt + 1; v < nodes; ++v) {
        std::vector<int> below;
        for (int x = 0; x < nt; ++x)
            for (int a = t[static_cast<size_t>(x)]; a != 0;
                 a = a == nt ? 0 : t[static_cast<size_t>(a)])
                if (a == v) below.push_back(x);
        if (std::find(below.begin(), below.end(), 0) != below.end()) {
            std::vector<int> other;
            for (int x = 0; x < nt; ++x)
                if (std::find(below.begin(), below.end(), x) == below.end()) other.push_back(x);
            below = other;
        }
        if (below.size() < 2 || static_cast<int>(below.size()) > nt - 2) continue;
        std::string s;
        for (int x : below) s += (s.empty() ? "" : ",") + std::to_string(x);
        splits.push_back(s);
    }
    std::sort(splits.begin(), splits.end());
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
    std::string line;
    for (const std::string& s : splits) line += (line.empty() ? "" : " ") + s;
    return line;
}

TEST(IteratorOracle, BandbGeneratesTheTreesOfPhangornsAllTrees) {
    const int runs[] = {3, 18, 123, 1068};
    for (int n = 4; n <= 7; ++n) {
        start_with_taxa(n, "var: k; set k 0;");
        std::string printed;
        ASSERT_TRUE(run_commands("bandb set k 'k'+1; if (bbfull) copytree 0; end stop", &printed));
        EXPECT_EQ(cell_value(0), runs[n - 4]) << n;
        std::set<std::string> generated;
        for (int i = 1; i < trees_in_mem; ++i) generated.insert(split_line(stored_tree(i)));
        std::ifstream in(oracle_dir() + "bandb_alltrees_" + std::to_string(n) + ".txt");
        ASSERT_TRUE(in) << n;
        std::set<std::string> expected;
        for (std::string line; std::getline(in, line);) expected.insert(line);
        long long count = 1;
        for (int k = 3; k <= 2 * n - 5; k += 2) count *= k;
        EXPECT_EQ(trees_in_mem - 1, count) << n;
        EXPECT_EQ(expected.size(), static_cast<size_t>(count)) << n;
        EXPECT_EQ(generated, expected) << n;
        // Afterwards the generated slot holds the bush.
        for (int t = 0; t < nt; ++t) EXPECT_EQ(mem_tree[0][t], nt);
        EXPECT_EQ(mem_tree[0][nt], nt + 1);
    }
    run_commands("macro-;");
}

// The unrooted shape of a binary tree rooted anywhere: its edges with the root suppressed,
// rooted again on terminal 0 and numbered canonically.
tree_vec unrooted_key(const tree_vec& t) {
    test::edge_list e;
    std::vector<int> at_root;
    for (int v = 0; v < t[static_cast<size_t>(nt)]; ++v) {
        if (v == nt || t[static_cast<size_t>(v)] == 0) continue;
        if (t[static_cast<size_t>(v)] == nt)
            at_root.push_back(v);
        else
            e.emplace_back(v, t[static_cast<size_t>(v)]);
    }
    e.emplace_back(at_root[0], at_root[1]);
    return test::rooted_on_first(e);
}

// Every subtree not holding the root (the outgroup's too) regrafted onto every branch outside
// it, on a binary tree.
std::set<tree_vec> regrafted_subtrees(const tree_vec& t) {
    std::set<tree_vec> out;
    const int nodes = t[static_cast<size_t>(nt)];
    auto below = [&](int v, int top) {
        for (; v != nt; v = t[static_cast<size_t>(v)])
            if (v == top) return true;
        return v == top;
    };
    for (int x = 0; x < nodes; ++x) {
        if (x == nt) continue;
        const int a = t[static_cast<size_t>(x)];
        int s = -1;
        for (int v = 0; v < nodes; ++v)
            if (v != nt && v != x && t[static_cast<size_t>(v)] == a) s = v;
        tree_vec rest = t;
        int freed;
        if (a != nt) {
            rest[static_cast<size_t>(s)] = t[static_cast<size_t>(a)];
            freed = a;
        } else {
            if (s < nt) continue;  // the rest is one taxon: nothing to regraft onto
            for (int v = 0; v < nodes; ++v)
                if (v != nt && t[static_cast<size_t>(v)] == s) rest[static_cast<size_t>(v)] = nt;
            freed = s;
        }
        for (int d = 0; d < nodes; ++d) {
            if (d == nt || d == freed || below(d, x)) continue;
            tree_vec m = rest;
            m[static_cast<size_t>(freed)] = rest[static_cast<size_t>(d)];
            m[static_cast<size_t>(d)] = freed;
            m[static_cast<size_t>(x)] = freed;
            canonical_renumber(m.data());
            out.insert(unrooted_key(m));
        }
    }
    out.erase(unrooted_key(t));
    return out;
}

// The distinct unrooted trees a swapping command presents for tree 0 (copied by its body),
// but tree 0's own: a move of the outgroup next to the root can give it rooted elsewhere.
std::set<tree_vec> presented_trees(const char* command, int* runs) {
    std::string text = std::string(command) + " + 0 copytree 0; stop";
    EXPECT_TRUE(run_commands(text));
    std::set<tree_vec> out;
    for (int i = 1; i < trees_in_mem; ++i) {
        EXPECT_TRUE(tree_is_valid(mem_tree[i])) << command << " presented an invalid tree";
        out.insert(unrooted_key(stored_tree(i)));
    }
    out.erase(unrooted_key(stored_tree(0)));
    *runs = trees_in_mem - 1;
    return out;
}

TEST(IteratorOracle, SpritAndTbritPresentEveryRearrangementOnce) {
    std::mt19937 rng(42);
    for (int n = 5; n <= 9; ++n) {
        for (int rep = 0; rep < 3; ++rep) {
            start_with_taxa(n);
            tree_vec t = test::random_binary_tree(rng);
            append_tree(t.data());
            const tree_vec original = stored_tree(0);
            int runs = 0;
            std::set<tree_vec> spr = presented_trees("sprit", &runs);
            EXPECT_EQ(spr, regrafted_subtrees(original)) << n;
            EXPECT_LE(spr.size(), static_cast<size_t>(2 * (n - 3) * (2 * n - 7))) << n;
            EXPECT_EQ(stored_tree(0), original) << "no move kept";
            ASSERT_TRUE(run_commands("keep 1;"));
            std::set<tree_vec> tbr = presented_trees("tbrit", &runs);
            std::set<tree_vec> expected;
            for (const tree_vec& u : test::unrooted_neighbours(original, true))
                expected.insert(unrooted_key(u));
            expected.erase(unrooted_key(original));
            EXPECT_EQ(tbr, expected) << n;
        }
    }
    run_commands("macro-;");
}

// ---- iterrecs ----

// What a script's function sees: the values of every node, once per reconstruction.
std::vector<std::vector<double>> delivered;
std::vector<double> script_values;
int record_reconstruction(const char*, double) {
    delivered.push_back(script_values);
    return 1;
}

TEST(IteratorOracle, IterrecsYieldsEveryMostParsimoniousReconstructionOnce) {
    ASSERT_TRUE(test::macros_off_with_default_settings());
    test::read_matrix(test::recs_oracle_matrix());
    ASSERT_TRUE(run_commands(std::string(test::recs_oracle_commands()) + " macro=;"));
    const std::vector<test::recs_oracle_case> cases = test::recs_oracle_cases();
    recs_script_callback = record_reconstruction;
    for (int tree = 0; tree < trees_in_mem; ++tree) {
        for (const test::recs_oracle_case& rc : cases) {
            test::state_assignment_problem p;
            p.tree = stored_tree(tree);
            p.root = nt;
            p.states = rc.states;
            p.cost = rc.cost;
            for (int t = 0; t < nt; ++t) {
                uint32_t cell = cell_at(t, rc.character);
                p.cells.push_back(cell == MISSING ? (1u << rc.states) - 1 : cell);
            }
            long long least = 0;
            auto expected = test::most_parsimonious_assignments(p, &least);
            const int nodes = p.tree[static_cast<size_t>(nt)];
            script_values.assign(static_cast<size_t>(nodes), -1);
            delivered.clear();
            static int which_tree, which_char;
            which_tree = tree;
            which_char = rc.character;
            ASSERT_TRUE(framed_call(
                [](void*) {
                    iterate_reconstructions(script_values.data(), "f", which_tree, which_char, 0, 0,
                                            0);
                },
                nullptr));
            std::vector<std::vector<int>> got;
            for (const auto& values : delivered) got.emplace_back(values.begin(), values.end());
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end())
                << "a reconstruction repeated; tree " << tree << " char " << rc.character;
            EXPECT_EQ(got, expected) << "tree " << tree << " char " << rc.character;
            EXPECT_EQ(dgscorlim, 0) << "restored after the call";
        }
    }
    recs_script_callback = nullptr;
    EXPECT_EQ(curse_recs_level, 0);
    run_commands("macro-;");
}

// ---- combine ----

std::vector<std::vector<int>> handed_over;
// The body's command: the cells the iterator wrote for this run.
void record_combination() {
    const int first = curse_recs_varstart[curse_recs_level - 1];
    std::vector<int> set;
    for (int i = 0; i <= listsize; ++i) set.push_back(static_cast<int>(cell_value(first + i)));
    handed_over.push_back(set);
}

TEST(IteratorOracle, CombineYieldsTheSetsOfItertoolsInItsOrder) {
    start_with_taxa(4, "var: a[8];");
    std::ifstream in(oracle_dir() + "combine_itertools.txt");
    ASSERT_TRUE(in);
    std::map<std::string, std::vector<std::vector<int>>> cases;
    std::vector<std::string> order;
    std::string head;
    for (std::string line; std::getline(in, line);) {
        if (std::isalpha(static_cast<unsigned char>(line[0]))) {
            head = line;
            order.push_back(head);
            continue;
        }
        std::istringstream words(line);
        std::vector<int> set;
        for (int v; words >> v;) set.push_back(v);
        cases[head].push_back(set);
    }
    set_command_handler("barplot", record_combination);
    for (const std::string& h : order) {
        std::istringstream words(h);
        std::string kind;
        int x = 0, least = 0, most = 0;
        words >> kind >> x >> least >> most;
        std::string command = kind == "permutations"
                                  ? "combine " + std::to_string(x) + " * a"
                                  : "combine " + std::to_string(x) + " " + std::to_string(least) +
                                        "/" + std::to_string(most) + " a";
        handed_over.clear();
        listsize = x - 1;
        ASSERT_TRUE(run_commands(command + " barplot; endcomb")) << h;
        EXPECT_EQ(handed_over, cases[h]) << h;
    }
    set_command_handler("barplot", cmd_barplot);
    run_commands("macro-;");
}

}  // namespace
