// Summaries of resampling replicates, called as the resampling driver will. Plan: group
// frequencies of 100 replicates (a group in 73 labelled 73, the titles of every method, the
// silent method, a cut of 100 giving the strict consensus), GC values with a reference tree
// (30 and [30]), frequency slopes (a group in every replicate at +0.00, a rising group below
// one half dropped, a slope against the formula, the refusals), the frequency of one stored
// group with and without a script's tree list, and the average support's divisor.
#include "consensus/consensus.h"
#include "consensus/resampling_summaries.h"
#include "consensus/strict.h"
#include "consensus_trees.h"
#include "cscript/cscript.h"
#include "display/display.h"
#include "interp/arena.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

void read_six_taxa(const std::string& trees = "") {
    bool ok;
    test::run_commands(
        "xread 'six' 1 6 t0 0 t1 0 t2 0 t3 0 t4 0 t5 0 ; hold 200; collapse none; " + trees, &ok);
    ASSERT_TRUE(ok);
}

struct replicates {
    std::vector<V> trees;
    void add(const char* text, int copies) {
        for (int i = 0; i < copies; ++i) trees.push_back(test::parse_tree(text));
    }
    std::vector<int32_t*> pointers() {
        std::vector<int32_t*> p;
        for (auto& t : trees) p.push_back(t.data());
        return p;
    }
};

// The label drawn next to the node holding exactly these taxa.
std::string label_of(const V& tree, uint64_t group) {
    std::vector<uint64_t> c = test::clusters_by_node(tree);
    for (int v = nt + 1; v < tree[nt]; ++v)
        if (c[v] == group) return nodmsg[v];
    return "(none)";
}

uint64_t taxa(std::initializer_list<int> list) {
    uint64_t m = 0;
    for (int t : list) m |= uint64_t{1} << t;
    return m;
}

TEST(ResamplingSummaries, GroupFrequenciesAndTitles) {
    read_six_taxa();
    replicates r;
    r.add("((0 1) 2 3 4 5)", 73);
    r.add("((0 2) 1 3 4 5)", 27);
    std::vector<int32_t*> p = r.pointers();
    V out(static_cast<size_t>(nodz));
    int keep_trees = trees_in_mem;
    struct {
        int method;
        const char* ending;
    } cases[] = {{0, "Symmetric Resampling (P=33)"},
                 {1, "Jacknifing (P=33)"},
                 {2, "Poisson Bootstrap"},
                 {3, "Standard Bootstrap"}};
    for (auto& c : cases) {
        test::capture log;
        double sum =
            resampling_group_freqs(c.method, -1, p.data(), 100, out.data(), 50, 5, 33, nullptr);
        std::string title =
            std::string("Group freqs., 100 replicates, cut=50 (tree 5) - ") + c.ending;
        EXPECT_NE(log.text().find(title + " \n"), std::string::npos) << log.text();
        EXPECT_EQ(label_of(out, taxa({0, 1})), "73");
        EXPECT_DOUBLE_EQ(sum, 73.0);
        EXPECT_EQ(trees_in_mem, keep_trees);
    }
    {  // silent: the tree, no output, 0
        test::capture log;
        out.assign(out.size(), -7);
        EXPECT_EQ(resampling_group_freqs(4, -1, p.data(), 100, out.data(), 50, 5, 33, nullptr), 0);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(test::clusters_within(out, ~uint64_t{0}), (test::clusters_t{taxa({0, 1})}));
    }
    {  // a cut of 100: the strict consensus, every group labelled 100
        replicates s;
        s.add("((0 1) (2 3) 4 5)", 3);
        s.add("((0 1) 2 3 4 5)", 1);
        std::vector<int32_t*> q = s.pointers();
        test::capture log;
        double sum = resampling_group_freqs(3, -1, q.data(), 4, out.data(), 100, 9, 0, nullptr);
        EXPECT_EQ(test::clusters_within(out, ~uint64_t{0}), (test::clusters_t{taxa({0, 1})}));
        EXPECT_EQ(label_of(out, taxa({0, 1})), "100");
        EXPECT_DOUBLE_EQ(sum, 100.0);
    }
    {  // a reference tree among 100 replicates: its groups with their frequencies
        replicates s;
        s.add("((0 1) (2 3) 4 5)", 1);
        for (auto& t : r.trees) s.trees.push_back(t);
        std::vector<int32_t*> q = s.pointers();
        std::vector<int8_t> excl(6, 0);
        test::capture log;
        resampling_group_freqs(3, 0, q.data(), 101, out.data(), 50, 101, 0, excl.data());
        EXPECT_NE(log.text().find("Group freqs., 100 replicates, cut=50 (tree 101) - Standard "
                                  "Bootstrap"),
                  std::string::npos);
        EXPECT_EQ(label_of(out, taxa({0, 1})), "73");
        EXPECT_EQ(label_of(out, taxa({2, 3})), "0");
        EXPECT_EQ(excl, std::vector<int8_t>(6, 0));
    }
}

TEST(ResamplingSummaries, GcValuesOfAReferenceTree) {
    read_six_taxa();
    replicates r;
    r.add("((0 1) (2 3) 4 5)", 1);  // the reference, not a replicate
    r.add("((0 1) (2 3) 4 5)", 20);
    r.add("((0 1) (3 4) 2 5)", 40);
    r.add("((0 2) (3 4) 1 5)", 10);
    r.add("((0 2) 1 3 4 5)", 20);
    r.add("(0 1 2 3 4 5)", 10);
    std::vector<int32_t*> p = r.pointers();
    V out(static_cast<size_t>(nodz));
    test::capture log;
    double sum = resampling_gc_report(1, 0, p.data(), 101, out.data(), 0, 12, 36, nullptr);
    EXPECT_NE(log.text().find("GC values, 100 replicates, cut=0 (tree 12) - Jacknifing (P=36)"),
              std::string::npos)
        << log.text();
    // (0 1) in 60, against (0 2) in 30; (2 3) in 20, against (3 4) in 50.
    EXPECT_EQ(label_of(out, taxa({0, 1})), "30");
    EXPECT_EQ(label_of(out, taxa({2, 3})), "[30]");
    EXPECT_DOUBLE_EQ(sum, 0.0);
    // Without a reference: the frequency-difference consensus of the replicates.
    std::vector<int32_t*> reps(p.begin() + 1, p.end());
    resampling_gc_report(3, -1, reps.data(), 100, out.data(), 0, 12, 0, nullptr);
    EXPECT_EQ(test::clusters_within(out, ~uint64_t{0}),
              (test::clusters_t{taxa({0, 1}), taxa({3, 4})}));
    EXPECT_EQ(label_of(out, taxa({3, 4})), "30");  // 50 against (2 3) in 20
}

// The tree buffer for the slopes: tree 0 the reference, then the replicates.
struct slope_case {
    std::vector<int32_t> changed, unchanged;
    void add(const std::string& tree, int copies, int c, int u, std::string& text) {
        for (int i = 0; i < copies; ++i) {
            text += "(" + tree + ") * ";
            changed.push_back(c);
            unchanged.push_back(u);
        }
    }
};

TEST(ResamplingSummaries, FrequencySlopes) {
    // (t0 t1) in every replicate; (t2 t3) in four of ten, those that changed more characters
    // (so it rises with the strength); (t4 t5) in eight of ten.
    slope_case s;
    std::string text = "tread ";
    s.add("(t0 t1) (t2 t3) (t4 t5)", 1, 0, 100, text);
    s.add("(t0 t1) (t2 t3) (t4 t5)", 4, 20, 80, text);
    s.add("(t0 t1) (t2 t4) t3 t5", 2, 10, 90, text);
    s.add("(t0 t1) t2 t3 (t4 t5)", 4, 10, 90, text);
    text.replace(text.size() - 3, 3, ";");
    read_six_taxa(text);
    ASSERT_EQ(trees_in_mem, 11);
    const int P = 20;
    V before(mem_tree[0], mem_tree[0] + nodz);
    {
        test::capture log;
        resampling_slopes(0, 11, s.changed.data(), s.unchanged.data(), P);
        EXPECT_NE(log.text().find("Frequency slopes, 10 replicates (tree 0) - Symmetric "
                                  "Resampling (P=20)"),
                  std::string::npos)
            << log.text();
    }
    V after(mem_tree[0], mem_tree[0] + nodz);
    EXPECT_EQ(test::clusters_within(after, ~uint64_t{0}),
              (test::clusters_t{taxa({0, 1}), taxa({4, 5})}));
    EXPECT_EQ(label_of(after, taxa({0, 1})), " +0.00");
    // (t4 t5): weighted share of the trees holding it at P - 1 and P + 1.
    auto share = [&](double q) {
        double p = P / 100.0, all = 0, with = 0;
        for (int i = 0; i < 11; ++i) {
            double w =
                std::pow(q / p, s.changed[i]) * std::pow((1 - 2 * q) / (1 - 2 * p), s.unchanged[i]);
            all += w;
            if (i <= 4 || i >= 7) with += w;  // all but the two with (t2 t4)
        }
        return with / all;
    };
    char expect[32];
    std::snprintf(expect, sizeof expect, " %+.2f", (share(0.205) - share(0.195)) / 0.01);
    EXPECT_EQ(label_of(after, taxa({4, 5})), expect);
    EXPECT_NE(before, after);

    // Refusals: strengths outside 1 to 48, and replicates of other sizes.
    for (int bad : {0, 49, 50}) {
        std::string err = test::error_of(
            [&] { resampling_slopes(1, 11, s.changed.data(), s.unchanged.data(), bad); });
        EXPECT_NE(err.find("Frequency slopes need a resampling strength P of 1 to 48"),
                  std::string::npos)
            << bad;
    }
    s.unchanged[3] = 79;
    EXPECT_NE(test::error_of([&] {
                  resampling_slopes(1, 11, s.changed.data(), s.unchanged.data(), 20);
              }).find("All trees must have the same partitions changed/unchanged chars."),
              std::string::npos);
}

TEST(ResamplingSummaries, GroupFrequencyOfOneNode) {
    read_six_taxa("tread (t0 (t1 t2) t3 t4 t5) * (t0 (t1 t2) (t3 t4) t5) * (t0 (t1 t2 t3) t4 t5) "
                  "* ((t1 t2) t0 t3 t4 t5);");
    V tree(mem_tree[0], mem_tree[0] + nodz);
    std::vector<uint64_t> c = test::clusters_by_node(tree);
    int node = -1;
    for (int v = nt + 1; v < tree[nt]; ++v)
        if (c[v] == taxa({1, 2})) node = v;
    ASSERT_GE(node, 0);
    EXPECT_EQ(group_frequency(0, node), 75);
    // A script's tree list without tree 0: two of the three listed hold the group.
    std::vector<unsigned char> list = {0, 1, 1, 1};
    int keep_use = use_treelist_from_cscript;
    unsigned char* keep_list = treelist_from_cscript;
    use_treelist_from_cscript = 1;
    treelist_from_cscript = list.data();
    EXPECT_EQ(group_frequency(0, node), 66);
    list = {1, 0, 0, 0};
    EXPECT_EQ(group_frequency(0, node), 100);
    use_treelist_from_cscript = keep_use;
    treelist_from_cscript = keep_list;
}

TEST(ResamplingSummaries, AverageSupportDividesByIncludedTaxaLessTwo) {
    test::tree_data data(6);
    std::vector<int32_t> counts = {0, 0, 0, 0, 0, 0, 0, 5, 10, 0, 0};
    EXPECT_EQ(mean_group_frequency(counts.data(), nullptr, 9, 10), 4);
    EXPECT_DOUBLE_EQ(jaksumtotfreq, (50.0 + 100.0) / 4);
    std::vector<int8_t> excl = {1, 0, 2, 0, -1, 0};
    EXPECT_EQ(mean_group_frequency(counts.data(), excl.data(), 9, 10), 2);
    EXPECT_DOUBLE_EQ(jaksumtotfreq, 150.0 / 2);
    excl = {1, 1, 1, 1, 0, 0};
    EXPECT_EQ(mean_group_frequency(counts.data(), excl.data(), 9, 10), 0);
    EXPECT_EQ(jaksumtotfreq, 0);
    EXPECT_EQ(mean_group_frequency(counts.data(), nullptr, 9, 0), 4);
    EXPECT_EQ(jaksumtotfreq, 0);
}

}  // namespace
