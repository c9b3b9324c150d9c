// Tree comparisons against stored oracle values (tests/oracle/compare_*, made by
// make_compare_oracle.py with DendroPy and SciPy and by make_compare_mrp_oracle.R with
// phangorn). Plan: for every set of random trees with polytomies (some with taxa missing from
// some trees, one rooted anywhere), every pair of trees: the four Robinson-Foulds forms, the
// triplet distances in the four modes, the clustering information distance in both
// normalisations, the groups absent with their marks, OSR, the most similar groups, the
// group-to-group distances, the compatibility codes of all node pairs of the first two trees,
// the distortion and symmetric coefficients (with and without a taxon left out); over all trees
// of a set, the PCR values, the leaf stability indices and the rough recovery of tree 0.
#include "consensus/consensus.h"
#include "consensus/group_compat.h"
#include "consensus/groups_absent.h"
#include "consensus/tree_compare.h"
#include "engine/group_scores.h"
#include "interp/arena.h"
#include "interp/tables.h"
#include "test_support.h"
#include "trees/tree_shapes.h"
#include "trees/treebuf.h"
#include "weights/fit_totals.h"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace zem;

namespace {

// Loads a matrix and its trees through the command interpreter, then replays a table of expected
// values against the trees in mem_tree. The first cell of a row names its kind. Kinds that need
// one call per row are checked while the table is read; the others go into maps keyed by tree
// numbers and taxon masks, and are checked afterwards by loops over trees and nodes. Groups are
// matched by their taxa, so the table does not depend on node numbers. Several routines take their
// mode from globals, which are set just before the call.
std::string source_dir() { return test::repo_dir(); }

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Blank lines are skipped. An empty cell at the end of a line is not stored, and the callers index
// cells directly, so a row must fill the columns that its kind uses.
std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Turns a comma-separated list into a mask: "0,2,3" gives 1 + 4 + 8 = 13. Taxon numbers must stay
// below 64.
uint64_t taxa_bits(const std::string& list) {
    uint64_t bits = 0;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) bits |= uint64_t{1} << std::stoi(item);
    return bits;
}

// The values of the last float table printed.
std::vector<double> printed_floats;
// Stands in for the table printer and copies the values from index from up to, but not including,
// to, so they can be read after the command has returned.
int capture_floats(int from, int to, double* values) {
    printed_floats.assign(values + from, values + to);
    return 1;
}

// The first member runs test::init() before the next two record the settings. The destructor puts
// both back even when a failed ASSERT leaves the test early.
struct oracle_guard {
    bool ready = (test::init(), true);
    int collapse = collapse_consensuses;
    float_table_fn printer = printable_floats;
    ~oracle_guard() {
        collapse_consensuses = collapse;
        printable_floats = printer;
    }
};

// An unknown name is recorded as a failure, but the value is still returned and the test goes on.
// The options hold the pair of trees as "i/j".
double value_of(const char* name, const std::string& options) {
    bool known = false;
    double v = tree_comparison_value(name, options.c_str(), &known);
    EXPECT_TRUE(known) << name;
    return v;
}

std::vector<int32_t> stored(int i) { return std::vector<int32_t>(mem_tree[i], mem_tree[i] + nodz); }

class CompareOracle : public ::testing::TestWithParam<int> {};

TEST_P(CompareOracle, StoredValuesOfEveryPair) {
    oracle_guard guard;
    std::string base = source_dir() + "/tests/oracle/compare_" + std::to_string(GetParam());
    ASSERT_TRUE(file_exists(base + ".tsv")) << base;
    bool ok;
    test::run_commands("proc " + base + ".dat; collapse none; hold 100; proc [ " + base + ".tre;",
                       &ok);
    ASSERT_TRUE(ok);
    // Later steps use trees 0 and 1 directly, so a failed load has to stop the test here.
    ASSERT_GE(trees_in_mem, 3);
    int counted = 0;
    // Keyed by the ordered pair (i, j), then by group, with the expected mark as value.
    std::map<std::pair<int, int>, std::map<uint64_t, int>> absent;
    // Keyed by tree i, a group of it and tree j. The value is the best score with the groups of j
    // that reach it.
    std::map<std::tuple<int, uint64_t, int>, std::pair<double, std::vector<uint64_t>>> similar;
    std::map<std::pair<uint64_t, uint64_t>, int> codes;
    std::map<int, double> pcr, lsi;
    std::map<uint64_t, double> rfreq;
    for (const auto& r : read_tsv(base + ".tsv")) {
        const std::string& kind = r[0];
        SCOPED_TRACE(base + ": " + kind + " " + r[1] + " " + r[2]);
        ++counted;
        if (kind == "rf") {
            int rooted = std::stoi(r[3]), present = std::stoi(r[4]);
            // Two flags choose among four names: rooted 1 and present 0 give "rrfdist", rooted 0
            // and present 1 give "rfdistp".
            const char* name =
                rooted ? (present ? "rrfdistp" : "rrfdist") : (present ? "rfdistp" : "rfdist");
            EXPECT_NEAR(value_of(name, r[1] + "/" + r[2]), std::stod(r[5]), 1e-9) << name;
        } else if (kind == "trip") {
            int i = std::stoi(r[1]), j = std::stoi(r[2]);
            // triplet_pair gets only the two trees as arguments, so outtax and the mode in
            // abstripdis are set for this row first.
            outtax = triplet_check(i, j);
            abstripdis = std::stoi(r[3]);
            double got = triplet_pair(mem_tree[i], mem_tree[j]);
            if (r[4] == "NA") {
                // Here an undefined distance comes back as -1, unlike the group distances below,
                // where 1000 is expected.
                EXPECT_EQ(got, -1.0);
            } else {
                EXPECT_NEAR(got, std::stod(r[4]), 1e-9) << "mode " << abstripdis;
            }
        } else if (kind == "cid") {
            const char* name = r[3] == "1" ? "aclusdist" : "clusdist";
            // The tolerance is 1e-5 here, against 1e-9 for the other kinds.
            EXPECT_NEAR(value_of(name, r[1] + "/" + r[2]), std::stod(r[4]), 1e-5) << name;
        } else if (kind == "absent") {
            absent[{std::stoi(r[1]), std::stoi(r[2])}][taxa_bits(r[3])] = std::stoi(r[4]);
        } else if (kind == "osr") {
            EXPECT_NEAR(value_of("osr", r[1] + "/" + r[2]), std::stod(r[3]), 1e-9);
        } else if (kind == "simgroup") {
            std::vector<uint64_t> which;
            // A dash stands for no group at all. Otherwise bars separate the tied groups, so
            // "0,1|2,3" gives the masks 3 and 12.
            if (r[5] != "-") {
                std::stringstream s(r[5]);
                std::string item;
                while (std::getline(s, item, '|')) which.push_back(taxa_bits(item));
            }
            similar[{std::stoi(r[1]), taxa_bits(r[2]), std::stoi(r[3])}] = {std::stod(r[4]), which};
        } else if (kind == "grp") {
            const char* name = r[3] == "1" ? "agrpdist" : "grpdist";
            double want = r[4] == "NA" ? 1000.0 : std::stod(r[4]);
            EXPECT_NEAR(value_of(name, r[1] + "/" + r[2]), want, 1e-9) << name;
        } else if (kind == "pcr") {
            pcr[std::stoi(r[1])] = std::stod(r[2]);
        } else if (kind == "lsi") {
            lsi[std::stoi(r[1])] = std::stod(r[2]);
        } else if (kind == "rfreq") {
            rfreq[taxa_bits(r[2])] = std::stod(r[3]);
        } else if (kind == "gcomp") {
            codes[{taxa_bits(r[2]), taxa_bits(r[4])}] = std::stoi(r[5]);
        } else {
            ADD_FAILURE() << "unknown line " << kind;
        }
    }
    // Keeps an empty or cut-off table from passing merely because it had few rows to check.
    EXPECT_GT(counted, 100);

    // Groups absent, with their marks, for every ordered pair.
    std::vector<int8_t> excl(static_cast<size_t>(nodz));
    std::vector<int32_t> out(static_cast<size_t>(nodz)), marks(static_cast<size_t>(nodz));
    compcont = 0;
    excluding_taxa = 0;
    for (int i = 0; i < trees_in_mem; ++i)
        for (int j = 0; j < trees_in_mem; ++j) {
            if (i == j) continue;
            // Each pair starts with no taxon excluded and every entry of issupp set, whatever the
            // previous call left there.
            std::fill(excl.begin(), excl.end(), 0);
            for (int v = 0; v < nodz; ++v) issupp[v] = 1;
            char* mark = ram_low_mark();
            groups_absent_marked(i, j, out.data(), excl.data(), marks.data());
            EXPECT_EQ(ram_low_mark(), mark);
            std::vector<uint64_t> c = test::clusters_by_node(out);
            std::map<uint64_t, int> got;
            for (int v = nt + 1; v < out[nt]; ++v) got[c[v]] = marks[v];
            // Indexing the map creates an empty entry for a pair without rows, so such a pair is
            // expected to have no absent groups.
            EXPECT_EQ(got, (absent[{i, j}])) << base << " groups of " << i << " absent from " << j;
        }

    // The most similar group of every inner group of i in every other tree.
    for (const auto& [key, want] : similar) {
        auto [i, group, j] = key;
        std::vector<uint64_t> ci = test::clusters_by_node(stored(i));
        int node = -1;
        // The table gives the group by its taxa, so its node number in this tree is looked up
        // first.
        for (int v = nt + 1; v < mem_tree[i][nt]; ++v)
            if (ci[v] == group) node = v;
        ASSERT_GE(node, 0);
        int got = similar_group(mem_tree[i], node, mem_tree[j]);
        // A best score of zero means that no group of j resembles this one, and the routine must
        // then return 0 instead of a node.
        if (want.first == 0) {
            EXPECT_EQ(got, 0) << base << " " << i << "/" << j;
            continue;
        }
        ASSERT_GT(got, nt) << base << " " << i << "/" << j;
        uint64_t found = test::clusters_by_node(stored(j))[got];
        // Several groups can tie for the best score, and any of them is accepted.
        EXPECT_NE(std::find(want.second.begin(), want.second.end(), found), want.second.end())
            << base << " " << i << "/" << j;
    }

    // Compatibility codes of every node of tree 0 with every node of tree 1.
    if (!codes.empty()) {
        std::vector<uint64_t> c0 = test::clusters_by_node(stored(0));
        std::vector<uint64_t> c1 = test::clusters_by_node(stored(1));
        int compared = 0;
        // The walk takes in tips, root and inner nodes alike. A tip whose parent is 0 is not in
        // the tree and has no stored code.
        for (int x = 0; x < mem_tree[0][nt]; ++x) {
            if (x < nt && mem_tree[0][x] == 0) continue;
            for (int y = 0; y < mem_tree[1][nt]; ++y) {
                if (y < nt && mem_tree[1][y] == 0) continue;
                auto it = codes.find({c0[x], c1[y]});
                ASSERT_NE(it, codes.end());
                EXPECT_EQ(group_compatibility(mem_tree[0], x, mem_tree[1], y), it->second)
                    << x << " " << y;
                ++compared;
            }
        }
        // Shows up stored pairs that the walk never reached, as a lookup by itself only finds the
        // pairs it asks for.
        EXPECT_EQ(compared, static_cast<int>(codes.size()));
    }

    // PCR values and leaf stability indices over all trees, as the report prints them.
    printable_floats = capture_floats;
    // The same handler makes both reports: "!" for the PCR values and "!!" for the leaf stability
    // indices. Each run overwrites printed_floats, so the values are compared before the next one.
    for (auto* want : {&pcr, &lsi}) {
        if (want->empty()) continue;
        bool done;
        test::run_handler(cmd_tcomp, want == &pcr ? "!;" : "!!;", &done);
        ASSERT_TRUE(done);
        ASSERT_EQ(printed_floats.size(), static_cast<size_t>(nt));
        for (auto [t, v] : *want) EXPECT_NEAR(printed_floats[t], v, 1e-9) << "taxon " << t;
    }
    printable_floats = guard.printer;

    // Rough recovery of tree 0's groups in all trees.
    if (!rfreq.empty()) {
        std::vector<double> sums(static_cast<size_t>(nodz));
        rough_recovery_sums(mem_tree[0], mem_tree, trees_in_mem, nullptr, nullptr, sums.data());
        std::vector<uint64_t> c = test::clusters_by_node(stored(0));
        // Turns the sum over trees into a percentage: a sum of 3 over 4 trees gives 75. A group
        // without a row reads as 0 from the map.
        for (int v = nt + 1; v < mem_tree[0][nt]; ++v)
            EXPECT_NEAR(100 * sums[v] / trees_in_mem, rfreq[c[v]], 1e-9) << "node " << v;
    }

    // Distortion and symmetric coefficients (phangorn).
    if (file_exists(base + "_mrp.tsv")) {
        std::vector<uint8_t> none(static_cast<size_t>(nt), 0), drop(none);
        // Taxon 1 is the one left out in the rows whose kind ends in x.
        drop[1] = 1;
        for (const auto& r : read_tsv(base + "_mrp.tsv")) {
            SCOPED_TRACE(base + ": " + r[0] + " " + r[1] + " " + r[2]);
            int i = std::stoi(r[1]), j = std::stoi(r[2]);
            bool left_out = r[0].back() == 'x';
            const uint8_t* ex = left_out ? drop.data() : none.data();
            std::string want = r.back();
            double got;
            char* mark = ram_low_mark();
            if (r[0][0] == 'd') {
                // This call must come first: score_group_chars is given only the second tree and
                // scores it on the characters made here from the first.
                tree_groups_as_chars(mem_tree[i], ex);
                got = score_group_chars(mem_tree[j]);
                // The named comparison takes just a pair of trees, so it can be checked only where
                // no taxon is left out; NA and zero values are not compared through it.
                if (!left_out && want != "NA" && std::stod(want) > 0) {
                    EXPECT_NEAR(value_of("discoeff", r[1] + "/" + r[2]), std::stod(want), 1e-9);
                }
            } else {
                isteomax = std::stoi(r[3]);
                got = tree_pair_group_score(mem_tree[i], mem_tree[j], ex);
            }
            // Frees what the row took from the arena, but only after the score has been computed.
            ram_release_low(mark);
            if (want == "NA") {
                EXPECT_EQ(got, -1.0);
            } else {
                EXPECT_NEAR(got, std::stod(want), 1e-9);
            }
        }
        // The guard does not cover isteomax, so it is set back to zero here.
        isteomax = 0;
    }
}

// The end of Range is exclusive, so the sets run from 1 to 8.
INSTANTIATE_TEST_SUITE_P(Sets, CompareOracle, ::testing::Range(1, 9));

}  // namespace
