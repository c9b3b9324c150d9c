// Node state labels. Plan: the table of whole-state-set labels in one-line and multi-line form
// (named and unnamed states, every state, the gap of a complex member alone and with a
// state); characters without names (a fully ambiguous terminal gets no label, an internal node
// with the same cell its state text); single-state labels, starred, with a slash turned into a
// line break; a tree resolved into one reconstruction (nothing to resolve: no change and no
// star; an ambiguous node takes the state its parent reaches at least cost) and the labels
// kept off the data set's own label rows.
#include "data/data.h"
#include "display/display.h"
#include "display/state_labels.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "interp/names.h"
#include "links/links.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

class StateLabels : public ::testing::Test {
protected:
    // Four taxa, two characters; character 0 has named states (state 1 unnamed), character 1
    // none.
    void SetUp() override {
        test::init();
        warning = 0;
        test::set_input("2 4\nA 00\nB 01\nC 12\nD 12\n;");
        test::capture out;
        cmd_xread();
        prepare_optimization();  // the rows of the internal nodes
        saved_names = statenames;
        names_of_char0 = {const_cast<char*>("red"), const_cast<char*>(""),
                          const_cast<char*>("blue"), const_cast<char*>("dark/light"), nullptr};
        per_char = {names_of_char0.data(), nullptr};
        statenames = per_char.data();
    }
    void TearDown() override {
        statenames = saved_names;
        new_line_for_tags = 0;
        inappnucs = 0;
        isinnuc = nullptr;
        restore_name_arrays();
        if (datonlytag) wipe_data();
    }
    static std::string label_of_set(int node, int c, uint32_t set) {
        set_cell_at(node, c, set);
        node_states_label(node, c);
        return nodmsg[node];
    }

    char*** saved_names = nullptr;
    std::vector<char*> names_of_char0;
    std::vector<char**> per_char;
    std::vector<int32_t> complex_of;
};

TEST_F(StateLabels, WholeStateSetsInBothFormats) {
    struct row {
        uint32_t set;
        const char* one_line;
        const char* multi_line;
    };
    const uint32_t gap = 1u << (8 * celldim - 1);
    complex_of.assign(static_cast<size_t>(nc), -1);
    complex_of[0] = 0;
    isinnuc = complex_of.data();
    inappnucs = 1;
    const row rows[] = {
        {0x5, "[red or blue]", "red\\blue"},
        {0x3, "[red or 1]", "red\\1"},
        {0x6, "[1 or blue]", "1 or blue"},
        {INAPPSET, "[?]", "?"},
        {gap, "[[-]]", "***"},
        {gap | 0x1, "[[-] or red]", "***\\red"},
    };
    for (const row& r : rows) {
        new_line_for_tags = 0;
        EXPECT_EQ(label_of_set(nt, 0, r.set), r.one_line) << r.set;
        new_line_for_tags = 1;
        EXPECT_EQ(label_of_set(nt, 0, r.set), r.multi_line) << r.set;
    }
    // Outside a complex the top bit is no gap: a full cell.
    inappnucs = 0;
    new_line_for_tags = 0;
    EXPECT_EQ(label_of_set(nt, 0, MISSING), "[?]");
}

TEST_F(StateLabels, UnnamedCharactersAndSingleStates) {
    EXPECT_EQ(label_of_set(0, 1, MISSING), "");
    EXPECT_EQ(label_of_set(nt, 1, MISSING), "?");
    EXPECT_EQ(label_of_set(nt + 1, 1, 0x6), "12");
    set_cell_at(1, 0, 0xC);
    cell_state_label(1, 0, 1);
    EXPECT_STREQ(nodmsg[1], "*blue");
    set_cell_at(1, 0, 0x8);
    cell_state_label(1, 0, 0);
    EXPECT_STREQ(nodmsg[1], "dark\\light");
    EXPECT_EQ(count_tag_lines(nodmsg[1]), 2);
    set_cell_at(1, 0, 0x2);
    cell_state_label(1, 0, 1);
    EXPECT_STREQ(nodmsg[1], "*1");
    set_cell_at(1, 0, INAPPSET);
    cell_state_label(1, 0, 0);
    EXPECT_STREQ(nodmsg[1], "[?]");
    // The data set's own label rows are untouched; the command's labels go with the arena.
    EXPECT_NE(nodmsg, data_nodmsg);
    EXPECT_STREQ(data_nodmsg[1], "");
}

TEST_F(StateLabels, TreeResolvedIntoOneReconstruction) {
    // ((A B) (C D)): root 4, (A B) 5, (C D) 6; waglist lists parents first.
    std::vector<int32_t> tree = {5, 5, 6, 6, 7, 4, 4};
    waglist[0] = 4;
    waglist[1] = 5;
    waglist[2] = 6;
    const uint32_t single[] = {1, 1, 4, 4, 1, 1, 4};
    for (int v = 0; v < 7; ++v) set_cell_at(v, 0, single[v]);
    EXPECT_EQ(label_tree_with_states(0, tree.data()), 0);
    const char* expected[] = {"red", "red", "blue", "blue", "red", "red", "blue"};
    for (int v = 0; v < 7; ++v) EXPECT_STREQ(nodmsg[v], expected[v]) << v;

    // Node 6 may be red or blue: its parent's red costs nothing.
    set_cell_at(6, 0, 0x5);
    std::srand(1);
    EXPECT_EQ(label_tree_with_states(0, tree.data()), 1);
    EXPECT_EQ(cell_at(6, 0), 1u);
    EXPECT_STREQ(nodmsg[6], "*red");
    EXPECT_STREQ(nodmsg[5], "red");
}

}  // namespace
