// The list workers of "majority" and "freqdifs" as expressions and scripts call them. Plan: the
// values of a majority-rule consensus and of a reference tree's frequency differences (root
// 100, percentages rounded down, negative differences kept), nothing printed; "*" and "&"
// storing silently; the check of the caller's target array; the average support they leave;
// and the refusal of a list that selects no tree.
#include "consensus/frequency_cmds.h"
#include "consensus/resampling_summaries.h"
#include "consensus_trees.h"
#include "interp/arena.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <map>

using namespace zem;

namespace {

// Ten trees of eight taxa: (1 2) in six, (3 4) in five, (1 3) in two, (5 6) in all, ((5 6) 7)
// in seven.
void read_ten_trees() {
    bool ok;
    test::run_commands(
        "xread 'eight' 1 8 Ant 0 Bee 0 Cat 0 Dog 0 Eel 0 Fox 0 Gnu 0 Hen 0 ; "
        "hold 20; collapse none; "
        "tread (Ant (Bee Cat) (Dog Eel) ((Fox Gnu) Hen)) * "
        "(Ant (Bee Cat) (Dog Eel) ((Fox Gnu) Hen)) * "
        "(Ant (Bee Cat) (Dog Eel) ((Fox Gnu) Hen)) * "
        "(Ant (Bee Cat) (Dog Eel) ((Fox Gnu) Hen)) * "
        "(Ant (Bee Cat) Dog Eel ((Fox Gnu) Hen)) * "
        "(Ant (Bee Cat) Dog Eel ((Fox Gnu) Hen)) * "
        "(Ant (Bee Dog) Cat Eel ((Fox Gnu) Hen)) * "
        "(Ant (Bee Dog) Cat Eel (Fox Gnu) Hen) * "
        "(Ant Bee Cat Dog Eel (Fox Gnu) Hen) * (Ant Bee Cat (Dog Eel) (Fox Gnu) Hen);",
        &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(trees_in_mem, 10);
}

using worker_fn = int (*)(int32_t**, int);

struct list_run {
    int nodes = 0;
    std::vector<int32_t> values;
    std::string printed;
    bool completed = false;
};

// Runs a worker on an option text, inside a frame, as the expression layer would.
list_run run_worker(worker_fn fn, const char* options, int list_start = -1) {
    static worker_fn held;
    static int held_start;
    static list_run* result;
    list_run r;
    held = fn;
    held_start = list_start;
    result = &r;
    r.printed = test::run_handler(
        [] {
            int32_t* values = nullptr;
            result->nodes = held(&values, held_start);
            result->values.assign(values, values + nodz);
        },
        options, &r.completed);
    return r;
}

// Values by the taxa below each node of the last result (read from the stored tree when one
// was stored, else rebuilt from the same run's node count).
std::map<uint64_t, int> values_by_group(const std::vector<int32_t>& tree, const list_run& r) {
    std::vector<uint64_t> c = test::clusters_by_node(tree);
    std::map<uint64_t, int> m;
    for (int v = nt + 1; v < tree[nt]; ++v) m[c[v]] = r.values[v];
    return m;
}

std::vector<int32_t> stored(int i) { return std::vector<int32_t>(mem_tree[i], mem_tree[i] + nodz); }

uint64_t taxa(std::initializer_list<int> list) {
    uint64_t m = 0;
    for (int t : list) m |= uint64_t{1} << t;
    return m;
}

TEST(FrequencyLists, MajorityValuesStoredSilently) {
    read_ten_trees();
    for (const char* opt : {"* 0.9", "& 0.9"}) {
        int before = trees_in_mem;
        list_run r = run_worker(freqlist_run, opt);
        ASSERT_TRUE(r.completed) << r.printed;
        EXPECT_EQ(r.printed, "");
        ASSERT_EQ(trees_in_mem, before + 1);
        std::vector<int32_t> tree = stored(before);
        EXPECT_EQ(r.nodes, tree[nt]);
        EXPECT_EQ(r.values[nt], 100);
        for (int t = 0; t < nt; ++t) EXPECT_EQ(r.values[t], 0);
        EXPECT_EQ(values_by_group(tree, r),
                  (std::map<uint64_t, int>{
                      {taxa({1, 2}), 60}, {taxa({5, 6}), 100}, {taxa({5, 6, 7}), 70}}));
        // lastsupp: (60 + 100 + 70) / (8 - 2).
        EXPECT_NEAR(jaksumtotfreq, 230.0 / 6, 1e-9);
    }
    // A cut of 60 stays in force; trees 10 and 11 (the stored consensuses) are not listed.
    list_run r = run_worker(freqlist_run, "=60 * 0.9");
    ASSERT_TRUE(r.completed) << r.printed;
    EXPECT_EQ(values_by_group(stored(trees_in_mem - 1), r),
              (std::map<uint64_t, int>{{taxa({5, 6}), 100}, {taxa({5, 6, 7}), 70}}));
    r = run_worker(freqlist_run, "=50");
    ASSERT_TRUE(r.completed);
}

TEST(FrequencyLists, FrequencyDifferencesOfAReferenceTree) {
    read_ten_trees();
    list_run r = run_worker(freqdlist_run, "[6]");
    ASSERT_TRUE(r.completed) << r.printed;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(trees_in_mem, 10);
    // Tree 6 itself: its groups, in its own numbering.
    EXPECT_EQ(
        values_by_group(stored(6), r),
        (std::map<uint64_t, int>{{taxa({1, 3}), -40}, {taxa({5, 6}), 100}, {taxa({5, 6, 7}), 70}}));
    // Without a reference, among trees 6 to 9: (1 3) in two, contradicted by (3 4) in one.
    r = run_worker(freqdlist_run, "* 6.9");
    ASSERT_TRUE(r.completed) << r.printed;
    EXPECT_EQ(
        values_by_group(stored(10), r),
        (std::map<uint64_t, int>{{taxa({1, 3}), 25}, {taxa({5, 6}), 100}, {taxa({5, 6, 7}), 25}}));
}

int checked_count = -1;
std::string checked_label;
void record_check(int n, const char* label) {
    checked_count = n;
    checked_label = label;
}

TEST(FrequencyLists, TargetArrayCheckedOnlyForAListStart) {
    read_ten_trees();
    prepare_value_array_fn = record_check;
    checked_count = -1;
    list_run r = run_worker(freqlist_run, "", -1);
    EXPECT_EQ(checked_count, -1);
    r = run_worker(freqdlist_run, "", 3);
    EXPECT_EQ(checked_count, r.nodes);
    EXPECT_EQ(checked_label, "Frequency list");
    prepare_value_array_fn = nullptr;
}

TEST(FrequencyLists, RefusalsEndTheCall) {
    read_ten_trees();
    for (worker_fn fn : {freqlist_run, freqdlist_run}) {
        list_run r = run_worker(fn, "-0.9");
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.printed.find("No trees specified"), std::string::npos) << r.printed;
        r = run_worker(fn, "[1] *");
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(trees_in_mem, 10);
    }
}

}  // namespace
