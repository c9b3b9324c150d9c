// Bremer supports. Plan: against the stored phangorn oracle (tests/oracle/bremer_*.tsv, every
// tree of 7 or 8 taxa scored): absolute, relative (both forms) and combined supports (both
// formulas) from the suboptimal trees, each relative algorithm forced in turn; the swapping
// route never below the exact support and 0 for a group an equally short TBR neighbour lacks;
// the list worker's room check, groups kept without a cut and the stored tree; the tree
// mappings (pruning excluded taxa, dropping nodes, equivalent nodes, lowering supports) on
// small cases and random trees; the dataset comparison's driver and the settings it leaves; the
// collapse rule, report switch and tree N back after an error.
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "data/ccode.h"
#include "data/data.h"
#include "interp/arena.h"
#include "named_trees.h"
#include "search/bremer_bound.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

using namespace zem;
using V = std::vector<int32_t>;
using clade = std::vector<int>;

namespace {

std::string bremer_oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// The oracle's lines by kind: clade -> value.
std::map<std::string, std::map<clade, double>> read_bremer_oracle(const std::string& name) {
    std::ifstream in(bremer_oracle_dir() + "bremer_" + name + ".tsv");
    EXPECT_TRUE(in) << name;
    std::map<std::string, std::map<clade, double>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        double value;
        words >> kind >> value;
        clade c;
        int t;
        while (words >> t) c.push_back(t);
        out[kind][c] = value;
    }
    return out;
}

// The group below each internal node of a tree (root left out).
std::map<clade, int> groups_by_node(const V& tree) {
    std::vector<clade> below(static_cast<size_t>(tree[nt]));
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        for (int a = tree[t]; a != nt; a = tree[a]) below[static_cast<size_t>(a)].push_back(t);
    }
    std::map<clade, int> out;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        std::sort(below[static_cast<size_t>(v)].begin(), below[static_cast<size_t>(v)].end());
        out[below[static_cast<size_t>(v)]] = v;
    }
    return out;
}

struct bremer_list {
    V tree;  // the support tree ("*" stores it; taken out of the buffer again)
    std::vector<double> values;
    int count = 0;
    bool done = false;
    std::string printed;
};

// bremlist_run on the options, as an expression or a script calls it.
bremer_list run_bremlist(const std::string& options, int cells = -1, int whole = 1) {
    static bremer_list* out;
    static int room, all;
    bremer_list r;
    out = &r;
    room = cells < 0 ? nodz : cells;
    all = whole;
    r.printed = test::run_handler(
        [] {
            double* values = nullptr;
            const int before = trees_in_mem;
            out->count = bremlist_run(&values, room, all);
            out->values.assign(values, values + nodz);
            if (trees_in_mem > before) {
                out->tree.assign(mem_tree[trees_in_mem - 1], mem_tree[trees_in_mem - 1] + nodz);
                --trees_in_mem;
            }
        },
        options.c_str(), &r.done);
    end_search();
    return r;
}

// Values by group of a stored support tree.
std::map<clade, double> values_by_group(const bremer_list& r) {
    std::map<clade, double> out;
    for (auto& [c, v] : groups_by_node(r.tree)) out[c] = r.values[static_cast<size_t>(v)];
    return out;
}

struct bremer_scope {
    bool ready = (test::init(), true);
    float cut = bremercut;
    double prob = bremer_combine_prob, factor = bremer_combine_ultrafactor;
    int alt = use_alt_combrem;
    ~bremer_scope() {
        bremercut = cut;
        bremer_combine_prob = prob;
        bremer_combine_ultrafactor = factor;
        use_alt_combrem = alt;
        force_rfd_algorithm = -1;
        suboptimal = relative_suboptimal = 0;
        ignorelong = 0;
    }
};

void load_all_trees(const std::string& name) {
    bool ok;
    std::string printed =
        test::run_commands("mxram 64; proc " + bremer_oracle_dir() + "bremer_" + name +
                               ".dat; hold 11000; alltrees; collapse none;",
                           &ok);
    ASSERT_TRUE(ok) << printed;
    collapse_consensuses = 1;
}

TEST(BremerOracle, SupportsFromEveryTreeAgreeWithPhangorn) {
    bremer_scope scope;
    const struct {
        const char* options;
        const char* kind;
    } modes[] = {
        {"*;", "abs"}, {"[*;", "rel"}, {"]*;", "relin"}, {"&0.36*1 *;", "comb"}, {"| *;", "alt"}};
    int compared = 0;
    for (const char* name : {"mites7", "asher8", "primates8"}) {
        auto oracle = read_bremer_oracle(name);
        load_all_trees(name);
        ASSERT_EQ(trees_in_mem, static_cast<int>(oracle["trees"].begin()->second)) << name;
        for (auto& m : modes) {
            const bool relative = std::string(m.kind) != "abs";
            // Each relative algorithm forced on the smallest set (the fastest keeps the scores
            // of every tree); the others by the memory free.
            const bool each = relative && std::string(name) == "mites7";
            for (int algorithm = each ? 0 : -1; algorithm <= (each ? 2 : -1); ++algorithm) {
                force_rfd_algorithm = algorithm;
                bremer_list r = run_bremlist(m.options);
                ASSERT_TRUE(r.done) << name << " " << m.options << "\n" << r.printed;
                std::map<clade, double> got = values_by_group(r);
                const std::map<clade, double>& want = oracle[m.kind];
                for (auto& [c, v] : want) {
                    auto it = got.find(c);
                    ASSERT_NE(it, got.end()) << name << " " << m.kind;
                    EXPECT_NEAR(it->second, v, 1e-9 * std::max(1.0, v))
                        << name << " " << m.kind << " algorithm " << algorithm;
                    ++compared;
                }
                // The group of all taxa but the outgroup is never lacking: 100 for relative
                // supports.
                ASSERT_EQ(got.size(), want.size() + 1) << name << " " << m.kind;
                for (auto& [c, v] : got) {
                    if (!want.count(c) && relative) {
                        EXPECT_EQ(v, 100);
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 80);
}

// The swapping route from one shortest tree: never below the exact support, and 0 for a
// group that an equally short tree one TBR move away lacks.
TEST(BremerOracle, SwappingRouteBoundsTheExactSupports) {
    bremer_scope scope;
    int zeros = 0, positive = 0;
    for (const char* name : {"mites7", "asher8", "primates8"}) {
        auto oracle = read_bremer_oracle(name);
        load_all_trees(name);
        bool ok;
        test::run_commands("best; subopt 3;", &ok);
        ASSERT_TRUE(ok);
        bremer_list r = run_bremlist("*!0 0;");
        ASSERT_TRUE(r.done) << r.printed;
        const V tree0(mem_tree[0], mem_tree[0] + nodz);
        std::map<clade, double> got = values_by_group(r);
        // Without a cut every group of tree 0 gets a value.
        EXPECT_EQ(got.size(), groups_by_node(tree0).size());
        prepare_optimization();
        const double length = full_tree_score(const_cast<int32_t*>(tree0.data()));
        std::set<clade> lacking_nearby;
        for (test::tree_vec& n : test::unrooted_neighbours(tree0, true)) {
            if (full_tree_score(n.data()) != length) continue;
            std::map<clade, int> has = groups_by_node(n);
            for (auto& [c, v] : groups_by_node(tree0))
                if (!has.count(c)) lacking_nearby.insert(c);
        }
        for (auto& [c, v] : got) {
            if (static_cast<int>(c.size()) == nt - 1) continue;  // all but the outgroup
            auto exact = oracle["exact"].find(c);
            ASSERT_NE(exact, oracle["exact"].end()) << name;
            // A value above the suboptimal limit means that no move broke the group.
            EXPECT_GE(v, std::min(exact->second, 3.0)) << name;
            if (lacking_nearby.count(c)) {
                EXPECT_EQ(v, 0) << name;
                ++zeros;
            } else {
                positive += v > 0;
            }
        }
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(positive, 3);
}

// ---- The list worker --------------------------------------------------------------------------

// A landmark configuration's score counts, unweighted, in the relative fit differences of
// every algorithm: on the points of _lm_line_mixed.dat (worked out in landmark_homoplasy.run)
// tree 2 against tree 0 is +1.0 on the configuration, +1 and -1 on the two discrete
// characters: 50 for both groups; combined (X 0.36, A 1): 32.
TEST(BremerLandmarks, EachAlgorithmCountsTheConfigurations) {
    bremer_scope scope;
    bool ok;
    std::string printed = test::run_commands(
        "proc " + test::repo_dir() + "/tests/cmd/landmarks/_lm_line_mixed.dat;", &ok);
    ASSERT_TRUE(ok) << printed;
    for (int algorithm = 0; algorithm <= 2; ++algorithm) {
        force_rfd_algorithm = algorithm;
        for (const auto& [options, want] : {std::pair{"[*;", 50.0}, std::pair{"&*;", 32.0}}) {
            bremer_list r = run_bremlist(options);
            ASSERT_TRUE(r.done) << options << "\n" << r.printed;
            std::map<clade, double> got = values_by_group(r);
            EXPECT_EQ(got.at(clade{0, 1}), want) << options << " algorithm " << algorithm;
            EXPECT_EQ(got.at(clade{2, 3}), want) << options << " algorithm " << algorithm;
        }
    }
}

TEST(Bremlist, RoomIsCheckedBeforeAnythingIsCopiedAndGroupsStayWithoutACut) {
    bremer_scope scope;
    load_all_trees("mites7");
    bremer_list r = run_bremlist(";", 5, 0);
    EXPECT_FALSE(r.done);
    EXPECT_NE(r.printed.find("Array too small for bremer supports (5 cells, 12 needed)"),
              std::string::npos)
        << r.printed;
    r = run_bremlist(";", 12, 1);
    EXPECT_NE(r.printed.find("(12 cells, 13 needed)"), std::string::npos) << r.printed;
    r = run_bremlist(";", 12, 0);
    EXPECT_TRUE(r.done) << r.printed;
    EXPECT_EQ(r.count, 12);
    for (int v = 0; v <= nt; ++v) EXPECT_EQ(r.values[static_cast<size_t>(v)], 0);
    // Swapping without "=": every group of tree 0 keeps a value, even 0; with a cut the groups
    // at or below it go.
    bool ok;
    test::run_commands("best; subopt 1;", &ok);
    const int groups = mem_tree[0][nt] - nt - 1;
    r = run_bremlist("*!0 0;");
    ASSERT_TRUE(r.done) << r.printed;
    EXPECT_EQ(r.tree[nt] - nt - 1, groups);
    EXPECT_EQ(r.count, r.tree[nt]);
    int at_most_zero = 0;
    for (int v = nt + 1; v < r.count; ++v) at_most_zero += r.values[static_cast<size_t>(v)] <= 0;
    r = run_bremlist("=0 *!0 0;");
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.tree[nt] - nt - 1, groups - at_most_zero);
    // Never broken within the limit: the limit itself.
    for (int v = nt + 1; v < r.count; ++v) EXPECT_LE(r.values[static_cast<size_t>(v)], 1.0);
}

// ---- Tree mappings ------------------------------------------------------------------------------

TEST(BremerTrees, PruningMergesNodesAndKeepsTheLargerValue) {
    test::tree_data data(6);
    // ((0 1) ((2 3) (4 5))): nodes 6 root, 7 (0 1), 8 ((2 3)(4 5)), 9 (2 3), 10 (4 5).
    V tree = test::parse_tree("((0 1) ((2 3) (4 5)))", {7, 9, 10, 8}, 0);
    std::vector<double> values(static_cast<size_t>(nodz), 0);
    values[7] = 4, values[8] = 6, values[9] = 2, values[10] = 9;
    std::vector<int8_t> excluded{0, 0, 1, 0, 0, 0};  // taxon 2: (2 3) merges into taxon 3
    V pruned(static_cast<size_t>(nodz), 0);
    prune_swapped_tree(tree.data(), pruned.data(), excluded.data(), values.data());
    EXPECT_EQ(pruned[2], 0);
    std::map<clade, int> g = groups_by_node(pruned);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(values[static_cast<size_t>(g[clade{0, 1}])], 4);
    EXPECT_EQ(values[static_cast<size_t>(g[clade{3, 4, 5}])], 6);
    EXPECT_EQ(values[static_cast<size_t>(g[clade{4, 5}])], 9);
    // Taxon 5 out as well: (4 5) and ((2 3)(4 5)) both become one node with the larger value.
    values.assign(static_cast<size_t>(nodz), 0);
    values[7] = 4, values[8] = 6, values[9] = 2, values[10] = 9;
    excluded = {0, 0, 0, 0, 0, 1};
    prune_swapped_tree(tree.data(), pruned.data(), excluded.data(), values.data());
    g = groups_by_node(pruned);
    EXPECT_EQ(values[static_cast<size_t>(g[clade{2, 3, 4}])], 6);
    EXPECT_EQ(values[static_cast<size_t>(g[clade{2, 3}])], 2);
}

TEST(BremerTrees, DroppingMarkedNodesCarriesTheValues) {
    test::tree_data data(8);
    std::mt19937 rng(4);
    test::tree_maker maker(9);
    for (int round = 0; round < 50; ++round) {
        V tree = maker.make(10, 30);
        std::vector<double> values(static_cast<size_t>(nodz), 0);
        std::vector<int32_t> marks(static_cast<size_t>(nodz), 0);
        std::map<clade, double> want;
        for (auto& [c, v] : groups_by_node(tree)) {
            values[static_cast<size_t>(v)] = 100 + v;
            marks[static_cast<size_t>(v)] = rng() % 3 == 0;
            if (!marks[static_cast<size_t>(v)]) want[c] = 100 + v;
        }
        const int renumber = round % 2;
        drop_marked_nodes(tree.data(), marks.data(), values.data(), renumber);
        std::map<clade, double> got;
        for (auto& [c, v] : groups_by_node(tree)) got[c] = values[static_cast<size_t>(v)];
        EXPECT_EQ(got, want) << "round " << round;
        if (renumber) {
            V copy = tree;
            canonical_renumber(copy.data());
            EXPECT_EQ(copy, tree);
        }
    }
}

TEST(BremerTrees, EquivalentNodesHoldTheSameTerminals) {
    test::tree_data data(9);
    test::tree_maker maker(17);
    int found = 0, none = 0;
    for (int round = 0; round < 100; ++round) {
        V a = maker.make(0, 30), b = round % 3 ? maker.make(0, 30) : a;
        std::map<clade, int> ga = groups_by_node(a), gb = groups_by_node(b);
        for (auto& [c, node] : ga) {
            auto it = gb.find(c);
            const int want = it == gb.end() ? -1 : it->second;
            EXPECT_EQ(equivalent_node(a.data(), node, b.data()), want) << "round " << round;
            (want < 0 ? none : found)++;
        }
        EXPECT_EQ(equivalent_node(a.data(), 3, b.data()), 3) << "a terminal is itself";
        EXPECT_EQ(equivalent_node(a.data(), a[nt], b.data()), -1) << "no such node";
        EXPECT_EQ(equivalent_node(a.data(), nt, b.data()), nt) << "the root holds every taxon";
    }
    EXPECT_GT(found, 50);
    EXPECT_GT(none, 50);
}

TEST(BremerTrees, LoweringSupportsFromASwappedTree) {
    test::tree_data data(6);
    V ref = test::parse_tree("(0 ((1 2) (3 (4 5))))", {8, 9, 10, 7}, 0);
    V other = test::parse_tree("(0 ((1 2 3) (4 5)))", {8, 9, 7}, 0);
    canonical_renumber(ref.data());
    canonical_renumber(other.data());
    std::vector<double> values(static_cast<size_t>(nodz), 7),
        minima(static_cast<size_t>(nodz), 1e10);
    brescorediff = 2;
    lower_supports_from_tree(other.data(), values.data(), minima.data(), ref.data());
    brescorediff = 0;
    for (auto& [c, v] : groups_by_node(ref)) {
        const bool kept = groups_by_node(other).count(c) != 0;
        // A group the swapped tree lacks costs the tree's own difference; one it keeps, that
        // plus the value of its node there.
        EXPECT_EQ(minima[static_cast<size_t>(v)], kept ? 9 : 2) << c.size();
    }
}

// ---- The swapping drivers
// ------------------------------------------------------------------------

TEST(BremerTbr, DatasetComparisonDriverGivesTheCombinedSupports) {
    bremer_scope scope;
    load_all_trees("mites7");
    bool ok;
    test::run_commands("best; subopt 3x0.8;", &ok);
    use_alt_combrem = 0;
    bremer_list combined = run_bremlist("&0.36*1 *!0 0;");
    ASSERT_TRUE(combined.done) << combined.printed;
    std::map<clade, double> want = values_by_group(combined);
    static std::vector<double> values, minima;
    values.assign(static_cast<size_t>(nodz), 0);
    minima = values;
    static std::vector<uint8_t> trees;
    trees.assign(static_cast<size_t>(trees_in_mem), 0);
    trees[0] = 1;
    report_status = 1;
    bremer_combine_prob = 0.5;
    bool done;
    std::string said = test::run_handler(
        [] {
            report_status = 1;
            tbr_bremer_supports(values.data(), minima.data(), trees.data(), nullptr, mem_tree[0]);
        },
        ";", &done);
    end_search();
    ASSERT_TRUE(done) << said;
    std::map<clade, double> got;
    for (auto& [c, v] : groups_by_node(V(mem_tree[0], mem_tree[0] + nodz))) {
        const double x = values[static_cast<size_t>(v)];
        got[c] = x == 1e10 ? 100 : x;  // the list worker's form of "never broken"
    }
    EXPECT_EQ(got, want);
    // The settings it makes stay; the report switch comes back, also after an error.
    EXPECT_EQ(bremer_combine_prob, 0.36);
    EXPECT_EQ(bremer_combine_ultrafactor, 1.0);
    EXPECT_EQ(ignorelong, 2);
    EXPECT_EQ(report_status, 1);
    suboptimal = 0;
    said = test::run_handler(
        [] {
            report_status = 1;
            tbr_bremer_supports(values.data(), minima.data(), trees.data(), nullptr, mem_tree[0]);
        },
        ";", &done);
    EXPECT_FALSE(done);
    EXPECT_NE(said.find("Need to set suboptimal"), std::string::npos);
    EXPECT_EQ(report_status, 1);
}

// The dataset comparison's swaps started from those of all characters, each character switched
// off in turn (Fitch, additive with weights, one taxon excluded), and from those with one Fitch
// character off, that one switched on for another, give the supports of swaps started from
// nothing; the seeds are taken, the probes pass over some clips, and a swap of other data
// takes none.
TEST(BremerTbr, SeededSwapsGiveTheSameSupports) {
    bremer_scope scope;
    // Nested groups of a fixed taxon order with a few cells flipped: supports of a few steps.
    const int taxa = 18, chars = 30;
    std::mt19937 rng(29);
    std::string text =
        "mxram 64; xread 'seeds' " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<std::string> rows(taxa, std::string(static_cast<size_t>(chars), '0'));
    for (int c = 0; c < chars; ++c) {
        const int lo = static_cast<int>(rng() % (taxa - 2)) + 1;
        const int hi = lo + 2 + static_cast<int>(rng() % static_cast<unsigned>(taxa - lo - 1));
        for (int t = lo; t < hi && t < taxa; ++t)
            rows[t][static_cast<size_t>(c)] = c < 6 && t % 3 == 0 ? '2' : '1';
        if (c >= 6) rows[rng() % taxa][static_cast<size_t>(c)] ^= 1;
    }
    for (int t = 0; t < taxa; ++t)
        text += "t" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
    text += "; ccode + 0.5 /2 0.5; hold 50; rseed 3; mult = rep 5 hold 1 keepall;";
    bool ok;
    std::string printed = test::run_commands(text, &ok);
    ASSERT_TRUE(ok) << printed;
    ASSERT_GE(trees_in_mem, 2);
    // Additive with weight 2: twice the span of its states; Fitch: 1.
    int most = 0;
    for (const std::string& row : rows) most = std::max(most, row[0] - '0');
    EXPECT_EQ(bremer_rearrangement_slack(0), 2 * most);
    EXPECT_EQ(bremer_rearrangement_slack(7), 1);
    static std::vector<double> values, minima;
    static std::vector<uint8_t> listed;
    static std::vector<int8_t> excluded;
    static V reference;
    listed.assign(static_cast<size_t>(trees_in_mem), 1);
    excluded.assign(static_cast<size_t>(nt) + 1, 0);
    excluded[9] = 1;
    reference.assign(mem_tree[0], mem_tree[0] + nodz);
    suboptimal = 6;
    relative_suboptimal = 1;
    auto run = [] {
        values.assign(static_cast<size_t>(nodz), 0);
        minima = values;
        bool done;
        std::string said = test::run_handler(
            [] {
                std::vector<int8_t> ex(excluded);
                tbr_bremer_supports(values.data(), minima.data(), listed.data(), ex.data(),
                                    reference.data());
            },
            ";", &done);
        end_search();
        EXPECT_TRUE(done) << said;
        return values;
    };
    struct seeds_scope {
        ~seeds_scope() { bremer_seeds_clear(); }
    } seeds;
    bremer_seeds_clear();
    // The probes allow for the slack of a Fitch character switched on and one switched off.
    bremer_seeds.probe = 2;
    bremer_seeds.record = 0;
    const std::vector<double> all = run();
    // Slot 1: character 10 (Fitch) off.
    set_char_active(10, 0);
    character_settings_changed();
    bremer_seeds.record = 1;
    run();
    set_char_active(10, 1);
    character_settings_changed();
    bremer_seeds.record = -1;
    for (int c = 0; c < chars; ++c) {
        set_char_active(c, 0);
        character_settings_changed();
        bremer_seeds.from = 0;
        bremer_seeds.slack = bremer_rearrangement_slack(c);
        bremer_seeds.toggled = {{c, false}};
        const std::vector<double> seeded = run();
        bremer_seeds.from = -1;
        const std::vector<double> unseeded = run();
        EXPECT_EQ(seeded, unseeded) << "character " << c;
        // The data of slot 1 with c off and 10 on, as the comparison switches a character of
        // one file for its counterpart in the other.
        if (c != 10 && c % 3 == 0) {
            bremer_seeds.from = 1;
            bremer_seeds.slack = bremer_rearrangement_slack(c) + bremer_rearrangement_slack(10);
            bremer_seeds.toggled = {{c, false}, {10, true}};
            EXPECT_EQ(run(), unseeded) << "character " << c << " for character 10";
            bremer_seeds.from = -1;
        }
        set_char_active(c, 1);
        character_settings_changed();
    }
    EXPECT_GT(bremer_seeds.seeded, 0);
    // Some clips are passed over.
    EXPECT_GT(bremer_seeds.skipped, 0);
    // The last tree alone, seeded from the first's swap: the tree differs and nothing is taken.
    ASSERT_NE(V(mem_tree[0], mem_tree[0] + nodz),
              V(mem_tree[trees_in_mem - 1], mem_tree[trees_in_mem - 1] + nodz));
    listed.assign(listed.size(), 0);
    listed.back() = 1;
    set_char_active(7, 0);
    character_settings_changed();
    const int64_t before = bremer_seeds.seeded;
    bremer_seeds.from = 0;
    bremer_seeds.slack = 1;
    bremer_seeds.toggled = {{7, false}};
    const std::vector<double> other = run();
    EXPECT_EQ(bremer_seeds.seeded, before);
    bremer_seeds.from = -1;
    EXPECT_EQ(other, run());
    set_char_active(7, 1);
    character_settings_changed();
}

// An error inside the swapping route leaves the collapse rule and tree N as they were.
TEST(BremerTbr, ErrorsPutTheStateBack) {
    bremer_scope scope;
    load_all_trees("mites7");
    bool ok;
    test::run_commands("best; collapse 3; subopt 2;", &ok);
    const V tree0(mem_tree[0], mem_tree[0] + nodz);
    relative_suboptimal = 0;
    bremer_list r = run_bremlist("[ !0 0;");
    EXPECT_FALSE(r.done);
    EXPECT_NE(r.printed.find("To calculate relative bremer supports with TBR, you must specify a "
                             "relative suboptimal value"),
              std::string::npos)
        << r.printed;
    EXPECT_EQ(get_collapse_rule(), 3);
    EXPECT_EQ(V(mem_tree[0], mem_tree[0] + nodz), tree0);
    EXPECT_EQ(global_bremer_value, nullptr);
    EXPECT_EQ(global_RFD_value, nullptr);
    test::run_commands("collapse none;", &ok);
}

}  // namespace
