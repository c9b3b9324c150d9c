// The tree buffer and its groups. Plan: the region a data read lays out is the region the
// buffer's own rebuild lays out; add_tree_slot claims slots, grows a full buffer by tens (or
// refuses) and takes automatic groups in turn; set_tree_space keeps trees, group sets, taxon and
// character groups (and the character names and constraints above the region) through growth
// and shrinkage, declines quietly or fails when memory is short; pointer exchanges are undone
// by normalize_tree_slots; keeping, deleting and appending move group sets with their trees;
// the check records always point at their slots' vectors.
// The "tgroup" readers are run on trees written straight into the buffer.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "trees/tree_groups.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Four taxa, so trees have seven nodes; the root is node 4.
const char* const matrix = "4 4\nA 0011\nB 0101\nC 1100\nD 1010\n;";

// ((0 1) (2 3)), ((0 2) (1 3)), ((0 3) (1 2)) and (0 1 2 3), canonically numbered.
const std::vector<std::vector<int32_t>> shapes = {
    {5, 5, 6, 6, 7, 4, 4}, {5, 6, 5, 6, 7, 4, 4}, {5, 6, 6, 5, 7, 4, 4}, {4, 4, 4, 4, 5, 0, 0}};

// Fixture that gives a test a four-taxon data set and an empty tree buffer. The helpers store one
// of four known shapes, so a test can tell from a slot's contents which tree ended up there, and
// they run code that may end in an error inside framed_call, so that the message comes back as
// text to compare.
class Buffer : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        autotreegroups = 1;
        // A data set left behind by an earlier test has to go before the matrix is read, so that
        // the region under test is the one this read lays out.
        if (datonlytag) wipe_data();
        test::xread(matrix);
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        autotreegroups = 1;
        // These globals are switched by single tests. Putting them back here also covers a test
        // body that an ASSERT left early.
        jaking = 0;
        have_vault = 0;
        inbground = 1;
    }
    // Stores tree shape s (cycling through the four shapes) and returns its slot.
    static int store(int s, const char* name = nullptr, int may_grow = 0) {
        int slot = add_tree_slot(name, may_grow);
        // mem_tree is indexed only after the slot has been claimed, because a claim that grows the
        // buffer rebuilds the region and may move the vectors. The seven entries are the whole
        // tree: taxa 0-3, root 4 and nodes 5 and 6.
        std::memcpy(mem_tree[slot], shapes[s % 4].data(), sizeof(int32_t) * 7);
        return slot;
    }
    // Compares whole vectors, so a tree with the same branching but other node numbers counts as
    // no match and gives -1.
    static int shape_of(int slot) {
        for (int s = 0; s < 4; ++s)
            if (std::memcmp(mem_tree[slot], shapes[s].data(), sizeof(int32_t) * 7) == 0) return s;
        return -1;
    }
    // What an error printed, without the input line, the caret under the read position and
    // the blank line that follow the message.
    static std::string without_place(std::string text) {
        auto drop_last_line = [&text] {
            // The search starts at size - 2 to step over the newline that ends the text. In
            // "ab\ncd\n" it finds the newline at 2 and the erase leaves "ab\n"; a text of a single
            // line is emptied.
            size_t end = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
            text.erase(end == std::string::npos ? 0 : end + 1);
        };
        auto last_line = [&text] {
            size_t end = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
            return text.substr(end == std::string::npos ? 0 : end + 1);
        };
        if (last_line() == " \n") drop_last_line();
        std::string caret = last_line();
        // The caret is looked for just before the final newline. When it is there, two lines go,
        // the caret line and the input line echoed above it; a message without a caret keeps its
        // text.
        if (caret.size() > 1 && caret[caret.size() - 2] == '^') {
            drop_last_line();
            drop_last_line();
        }
        return text;
    }
    // The message of the error fn ends with, or "" when it returns.
    template <class F> static std::string refusal(F fn) {
        test::capture out;
        inbground = 0;
        myecho = 0;
        // A lambda without captures converts to the plain function pointer framed_call takes, so
        // fn travels as its address. The result is zero when an error cut the call short, and
        // control comes back here in both cases, which is why inbground can be restored on the
        // next line.
        int done = framed_call([](void* f) { (*static_cast<F*>(f))(); }, &fn);
        inbground = 1;
        return done ? "" : without_place(out.text());
    }
    // Runs text as the arguments of the command, without the command's own name. On failure the
    // result starts with "ERROR: " and still holds the reports of the definitions that succeeded
    // before the bad one, so expected strings must include those too.
    static std::string tgroup(const char* text) {
        test::set_input(text);
        test::capture out;
        inbground = 0;
        myecho = 0;
        int done = framed_call([](void*) { cmd_tgroup(); }, nullptr);
        inbground = 1;
        std::string said = out.text();
        return done ? said : "ERROR: " + without_place(said);
    }
    static std::vector<int> members(int g) {
        std::vector<int> in;
        // The scan stops at trees_in_mem, so a group bit left in a freed slot would not show up
        // here. Tests that care about freed slots ask tree_in_group directly.
        for (int t = 0; t < trees_in_mem; ++t)
            if (tree_in_group(t, g)) in.push_back(t);
        return in;
    }
    // Walks the slots up to maxtrees, used or not, since the records must be ready before a tree
    // is stored. An ASSERT that fails here leaves this helper but not the test that called it.
    static void check_records() {
        for (int i = 0; i < maxtrees; ++i) {
            ASSERT_EQ(treechk[i].tree, mem_tree[i]) << i;
            ASSERT_EQ(treechk[i].next, nullptr);
            ASSERT_EQ(treechk[i].previous, nullptr);
        }
        for (int i = 0; i < 128; ++i) ASSERT_EQ(treechklist[i].next, nullptr);
    }
};

// The addresses of every table of the region, for comparing two layouts.
std::vector<const void*> region_layout() {
    std::vector<const void*> at = {
        mem_tree,     mem_tree[0], mem_tree[maxtrees - 1], treechk,
        treechklist,  treegroup,   treegroup[0],           treegroup[maxtrees - 1],
        taxgroup,     chargroup,   taxscopelist,           treescopelist,
        charscopelist};
    // The low mark bounds the region from above, so comparing it shows a change in the region's
    // size that the table addresses alone might miss.
    at.push_back(ram_lock_low_mark(datatag));
    return at;
}

TEST_F(Buffer, RebuildKeepsTheLayoutOfANewDataSet) {
    EXPECT_EQ(maxtrees, 100);
    EXPECT_EQ(realmaxtrees, 100);
    EXPECT_EQ(trees_in_mem, 0);
    check_records();
    auto read_layout = region_layout();
    // Group sets come from the last slot down, one 8-byte block each.
    EXPECT_GT(treegroup[0], treegroup[1]);
    // With report 0 the region is laid out afresh even though the size stays at 100, which makes
    // the comparison with the reader's layout meaningful.
    EXPECT_EQ(set_tree_space(100, 0), 1);
    EXPECT_EQ(region_layout(), read_layout);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(treescopelist[i], 1);
    check_records();
}

// An unchanged size with report 1 prints the current space and leaves the tables where they are,
// with the stored tree still counted.
TEST_F(Buffer, SameSizeWithReportOnlyReports) {
    store(0, "first");
    auto before = region_layout();
    test::capture out;
    EXPECT_EQ(set_tree_space(100, 1), 1);
    EXPECT_EQ(out.text(), "Space for 100 trees in memory \n");
    EXPECT_EQ(region_layout(), before);
    EXPECT_EQ(trees_in_mem, 1);
}

TEST_F(Buffer, SlotsAreClaimedInOrderAndNamedGroupsTakenInTurn) {
    EXPECT_EQ(store(0), 0);
    EXPECT_EQ(store(1, "Strict_consensus"), 1);
    EXPECT_EQ(std::string(treegroupname[0]), "Strict_consensus");
    EXPECT_TRUE(tree_group_defined(0));
    EXPECT_EQ(members(0), std::vector<int>{1});
    // Tree 0 was stored without a name and took no group, so only one group has been used up so
    // far.
    EXPECT_EQ(nextautotreegroup, 1);
    // Groups are taken in turn and wrap after the last one; a group taken again loses the
    // trees it had.
    for (int i = 2; i <= 33; ++i) store(i, "Model_tree");
    EXPECT_EQ(nextautotreegroup, 1);
    EXPECT_EQ(members(0), std::vector<int>{33});
    EXPECT_EQ(members(1), std::vector<int>{2});
    EXPECT_EQ(members(31), std::vector<int>{32});
    // Without automatic groups, and without a name, the new slot belongs to no group.
    autotreegroups = 0;
    // The name is given on purpose: with automatic groups off it must be ignored, and the turn
    // must not advance.
    int slot = store(0, "Bremer_support_tree");
    for (int g = 0; g < 32; ++g) EXPECT_FALSE(tree_in_group(slot, g));
    EXPECT_EQ(nextautotreegroup, 1);
}

TEST_F(Buffer, GroupNamesAreCutToTheNameSize) {
    std::string longname(3 * Namesize, 'x');
    store(0, longname.c_str());
    // One of the Namesize characters is kept for the terminating zero. A group that was never
    // named, or was given an empty name, reads as "Group_" and its number.
    EXPECT_EQ(std::string(treegroupname[0]), std::string(Namesize - 1, 'x'));
    EXPECT_EQ(std::string(treegroupname[1]), "Group_1");
    set_tree_group_name(2, "");
    EXPECT_EQ(std::string(treegroupname[2]), "Group_2");
}

TEST_F(Buffer, FullBufferGrowsByTensWithAWarning) {
    // Only tree 7 has a name, so it alone is in group 0, and the group check after the growth
    // shows whether its set moved with it.
    for (int i = 0; i < 100; ++i) store(i, i == 7 ? "seventh" : nullptr);
    std::string said;
    {
        test::capture out;
        EXPECT_EQ(store(3, nullptr, 1), 100);
        said = out.text();
    }
    EXPECT_NE(said.find("To store a new tree, maxtrees will be increased to 110"),
              std::string::npos)
        << said;
    EXPECT_EQ(maxtrees, 110);
    EXPECT_EQ(realmaxtrees, 110);
    EXPECT_EQ(trees_in_mem, 101);
    // Slot 100 was given shape 3, while the cycle would put shape 0 there (100 % 4), so the new
    // tree cannot be confused with a continued pattern.
    for (int i = 0; i < 101; ++i) ASSERT_EQ(shape_of(i), (i == 100 ? 3 : i) % 4) << i;
    EXPECT_EQ(members(0), std::vector<int>{7});
    check_records();
    // 105 slots become 110 too.
    ASSERT_EQ(set_tree_space(105, 0), 1);
    while (trees_in_mem < 105) store(0);
    store(0, nullptr, 1);
    EXPECT_EQ(maxtrees, 110);
}

TEST_F(Buffer, FullBufferWithoutGrowthRefuses) {
    for (int i = 0; i < 100; ++i) store(i);
    // May_grow is 0 here, so the full buffer must end in an error and leave both counts as they
    // were.
    EXPECT_EQ(refusal([] { add_tree_slot(nullptr, 0); }),
              "No space to store new trees (increase maxtrees) \n");
    EXPECT_EQ(trees_in_mem, 100);
    EXPECT_EQ(maxtrees, 100);
}

TEST_F(Buffer, GrowthDeclinedForLackOfMemoryChangesNothing) {
    for (int i = 0; i < 100; ++i) store(i, "g");
    char* mark = ram_high_mark();
    // Takes all but 256 bytes of the free memory, too little for ten more slots. The mark is saved
    // first so that the block can be given back at the end.
    ram_alloc_high(ram_free_bytes() - 256);
    auto before = region_layout();
    std::string said = refusal([] { add_tree_slot(nullptr, 1); });
    // The warning about growing is printed before the space is tried, so the output holds both the
    // warning and the error that follows it.
    EXPECT_NE(said.find("To store a new tree, maxtrees will be increased to 110"),
              std::string::npos);
    EXPECT_NE(said.find("No space to store new trees (increase maxtrees)"), std::string::npos);
    EXPECT_EQ(region_layout(), before);
    EXPECT_EQ(maxtrees, 100);
    EXPECT_EQ(trees_in_mem, 100);
    // Report modes 1 and 2 fail instead of declining.
    EXPECT_EQ(refusal([] { set_tree_space(1000, 2); }), "Cannot make tree space for 1000 trees \n");
    EXPECT_EQ(refusal([] { set_tree_space(1000, 1); }), "Cannot make tree space for 1000 trees \n");
    // Mode 0 reports the same shortage by returning 0, which lets a caller such as add_tree_slot
    // give its own message.
    EXPECT_EQ(set_tree_space(1000, 0), 0);
    ram_release_high(mark);
    EXPECT_EQ(region_layout(), before);
}

TEST_F(Buffer, GrowingKeepsTreesGroupsAndTheGroupsOfTaxaAndCharacters) {
    // Trees 0, 10, 20, 30, 40 and 50 are named and take groups 0 to 5 in that order.
    for (int i = 0; i < 60; ++i) store(i, i % 10 == 0 ? "tenth" : nullptr);
    // Written straight into the tables, as arbitrary values that a rebuild must carry over along
    // with the trees.
    taxgroup[2] = 5;
    chargroup[3] = 9;
    std::vector<std::vector<int>> groups;
    for (int g = 0; g < 6; ++g) groups.push_back(members(g));
    {
        test::capture out;
        ASSERT_EQ(set_tree_space(1000, 1), 1);
        EXPECT_EQ(out.text(), "Space for 1000 trees in memory \n");
    }
    EXPECT_EQ(maxtrees, 1000);
    EXPECT_EQ(realmaxtrees, 1000);
    EXPECT_EQ(trees_in_mem, 60);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(shape_of(i), i % 4) << i;
    for (int g = 0; g < 6; ++g) EXPECT_EQ(members(g), groups[g]) << g;
    EXPECT_EQ(taxgroup[2], 5u);
    EXPECT_EQ(chargroup[3], 9u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(treescopelist[i], 1);
    check_records();
    // The vectors still lie in one block in slot order.
    for (int i = 1; i < 1000; ++i) ASSERT_EQ(mem_tree[i], mem_tree[0] + 7 * i);
    // The region can be filled to its new end.
    while (trees_in_mem < 1000) store(trees_in_mem);
    EXPECT_EQ(shape_of(999), 3);
    EXPECT_EQ(shape_of(59), 3);
}

// The character names and the constraints lie above the region: a rebuild moves them up and
// back down and must keep them whole.
TEST_F(Buffer, GrowingAndShrinkingKeepCharacterNamesAndConstraints) {
    bool ok = false;
    test::run_commands("cnames {0 first; {3 last;; force + [0 1] - [1 2] = (0 (1 (2 3)));", &ok);
    ASSERT_TRUE(ok);
    // The printed listing serves as the reference. The two finds make sure it holds a character
    // name and a constraint, since comparing two empty listings would prove nothing.
    const std::string kept = test::run_commands("force; cnames;", &ok);
    ASSERT_NE(kept.find("first"), std::string::npos) << kept;
    ASSERT_NE(kept.find("[1 2 ]"), std::string::npos) << kept;
    // The list is built before the loop starts, so maxtrees stands for the 100 slots of the new
    // data set, not for the 20 set in the second round.
    for (int size : {1000, 20, maxtrees}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(set_tree_space(size, 0), 1);
        EXPECT_EQ(test::run_commands("force; cnames;", &ok), kept);
    }
}

TEST_F(Buffer, ShrinkingKeepsTheFirstTreesAndTheirGroups) {
    // Trees 0, 3, 6 and so on take groups 0, 1, 2 and so on, so group g holds tree 3g. Among the
    // first 20 trees that reaches group 6 with tree 18; group 7 had tree 21 and must come out
    // empty.
    for (int i = 0; i < 50; ++i) store(i, i % 3 == 0 ? "third" : nullptr);
    ASSERT_EQ(set_tree_space(20, 0), 1);
    EXPECT_EQ(maxtrees, 20);
    EXPECT_EQ(trees_in_mem, 20);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(shape_of(i), i % 4);
    for (int g = 0; g < 7; ++g) EXPECT_EQ(members(g), std::vector<int>{3 * g}) << g;
    EXPECT_TRUE(members(7).empty());  // tree 21 is gone
    check_records();
    // And growing again after the shrink keeps them too.
    ASSERT_EQ(set_tree_space(300, 0), 1);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(shape_of(i), i % 4);
    EXPECT_EQ(members(6), std::vector<int>{18});
}

// A vault makes the request an error even with report 0, while jaking makes it return 0 even with
// report 1. Setting allow_hold_changes lifts the second restriction.
TEST_F(Buffer, RebuildRefusedWithAVaultAndDeclinedWhileResampling) {
    store(0);
    have_vault = 1;
    EXPECT_EQ(refusal([] { set_tree_space(200, 0); }),
              "Cannot increase tree-space when tree-vault is set \n");
    have_vault = 0;
    jaking = 1;
    EXPECT_EQ(set_tree_space(200, 1), 0);
    allow_hold_changes = 1;
    EXPECT_EQ(set_tree_space(200, 0), 1);
    allow_hold_changes = 0;
    jaking = 0;
    EXPECT_EQ(maxtrees, 200);
}

TEST_F(Buffer, TypoTablesComeWithTheRegion) {
    ASSERT_EQ(admit_typos, 0);
    admit_typos = 1;
    // The size does not change; the call is made for the rebuild, which adds the cost table while
    // admit_typos is set. The table starts right behind the four entries of charscopelist and must
    // end within the region.
    ASSERT_EQ(set_tree_space(maxtrees, 0), 1);
    EXPECT_EQ(cellcost_size, 27);
    EXPECT_EQ(static_cast<void*>(cellcost), static_cast<void*>(charscopelist + 4));
    EXPECT_LE(reinterpret_cast<char*>(cellcost[26] + 27), ram_lock_low_mark(datatag));
    admit_typos = 0;
    // Rebuilds once more with the flag off, so the region is again laid out without the table.
    ASSERT_EQ(set_tree_space(maxtrees, 0), 1);
}

TEST_F(Buffer, NormalizingCarriesGroupSetsWithTheirTrees) {
    for (int i = 0; i < 4; ++i) store(i, "own");
    std::swap(mem_tree[0], mem_tree[2]);
    std::swap(mem_tree[1], mem_tree[3]);
    // Slot 0 now shows shape 2 but still has the group set of the tree first stored there.
    ASSERT_EQ(shape_of(0), 2);
    // The vectors return to their own slots and each takes along the group set of the slot it was
    // shown in. Slot 0 showed shape 2 with group 0, so afterwards shape 2 is back in slot 2 and
    // group 0 holds tree 2.
    normalize_tree_slots();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shape_of(i), i);
        EXPECT_EQ(members(i), std::vector<int>{i == 0 ? 2 : i == 2 ? 0 : i == 1 ? 3 : 1});
    }
    for (int i = 0; i < maxtrees; ++i) ASSERT_EQ(mem_tree[i], mem_tree[0] + 7 * i);
    check_records();
}

TEST_F(Buffer, KeepingDeletingAndAppendingMoveGroupSets) {
    for (int i = 0; i < 6; ++i) store(i, "own");
    // A flag of -1 drops its tree just as 0 does. Trees 0, 3 and 4 stay and close up into slots 0,
    // 1 and 2, so group 3 now holds tree 1 and group 4 holds tree 2.
    std::vector<int8_t> flags = {1, 0, -1, 1, 1, 0};
    keep_flagged_trees(flags.data());
    EXPECT_EQ(trees_in_mem, 3);
    EXPECT_EQ(shape_of(0), 0);
    EXPECT_EQ(shape_of(1), 3);
    EXPECT_EQ(shape_of(2), 0);  // tree 4 was shape 0
    EXPECT_EQ(members(3), std::vector<int>{1});
    EXPECT_EQ(members(4), std::vector<int>{2});
    // Freed slots must lose their group bits, or the next tree stored there would inherit the
    // groups of the old one.
    for (int g = 0; g < 32; ++g) EXPECT_FALSE(tree_in_group(4, g));
    delete_tree(0);
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(members(3), std::vector<int>{0});
    EXPECT_EQ(shape_of(0), 3);
    delete_tree(1);
    EXPECT_EQ(trees_in_mem, 1);
    for (int g = 0; g < 32; ++g) EXPECT_FALSE(tree_in_group(1, g));
    append_tree(shapes[1].data());
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(shape_of(1), 1);
    // Two flags for the two trees left. Keeping none is a valid request that empties the buffer
    // and clears the group set of slot 0 as well.
    std::vector<int8_t> none = {0, 0};
    keep_flagged_trees(none.data());
    EXPECT_EQ(trees_in_mem, 0);
    for (int g = 0; g < 32; ++g) EXPECT_FALSE(tree_in_group(0, g));
}

TEST_F(Buffer, AutomaticAndModelTreeGroups) {
    for (int i = 0; i < 6; ++i) store(i);
    put_tree_in_group(5, 0);
    put_tree_in_group(1, 3);
    // The end of the range is exclusive: 0, 3 covers trees 0, 1 and 2. Tree 5, put into group 0 by
    // hand, stays in it, and tree 1 loses group 3.
    auto_tree_group("Model_tree", 0, 3);
    EXPECT_EQ(members(0), (std::vector<int>{0, 1, 2, 5}));  // trees outside keep the group
    EXPECT_TRUE(members(3).empty());                        // the range lost other groups
    EXPECT_EQ(nextautotreegroup, 1);
    // Empties the group named Model_tree, tree 5 included, but leaves it defined.
    clear_model_tree_group();
    EXPECT_TRUE(members(0).empty());
    EXPECT_TRUE(tree_group_defined(0));
    autotreegroups = 0;
    auto_tree_group("none", 0, 6);
    EXPECT_EQ(nextautotreegroup, 1);
}

// --- "tgroup" ---------------------------------------------------------------------------------

TEST_F(Buffer, TgroupDefinitions) {
    for (int i = 0; i < 10; ++i) store(i);
    // Both ends of a range count, so 0.4 is five trees.
    EXPECT_EQ(tgroup("=3 (Best) 0.4;"), "Tree group 3: 5 tree(s) added \n");
    EXPECT_EQ(members(3), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(std::string(treegroupname[3]), "Best");
    // Defining a group by number also moves the automatic turn past it, so the next named tree
    // will not take over group 3.
    EXPECT_EQ(nextautotreegroup, 4);
    // The report counts changes, not trees listed: tree 2 is already a member here, and tree 9 in
    // the next command is not one, so neither is counted.
    EXPECT_EQ(tgroup(">3 2 7;"), "Tree group 3: 1 tree(s) added \n");
    EXPECT_EQ(tgroup("<3 0.2 9;"), "Tree group 3: 3 tree(s) removed \n");
    EXPECT_EQ(members(3), (std::vector<int>{3, 4, 7}));
    // Several definitions in one command, each seeing the groups the earlier ones left.
    EXPECT_EQ(tgroup("=1 0.9/3 =2 ( two words ) 5. =0 [1 2] =4 {1 2};"),
              "Tree group 1: 4 tree(s) added \nTree group 2: 5 tree(s) added \n"
              "Tree group 0: 2 tree(s) added \nTree group 4: 7 tree(s) added \n");
    EXPECT_EQ(members(1), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(std::string(treegroupname[2]), "two");
    EXPECT_EQ(members(0), (std::vector<int>{6, 9}));
    EXPECT_EQ(members(4), (std::vector<int>{0, 3, 5, 6, 7, 8, 9}));
    // Groups by name in brackets, prefixes ignoring case; "/" is the last automatic group.
    EXPECT_EQ(tgroup("=6 (Group_x) {BE tw};"), "Tree group 6: 7 tree(s) added \n");
    EXPECT_EQ(tgroup("=/ ();"), "Tree group 6: 0 tree(s) added \n");
    EXPECT_EQ(std::string(treegroupname[6]), "Group_6");
    EXPECT_TRUE(tree_group_defined(6));
    // Sizes and node counts: shape 3 is the bush, with no node but the root.
    EXPECT_EQ(tgroup("=5 nod=0;"), "Tree group 5: 2 tree(s) added \n");
    EXPECT_EQ(members(5), (std::vector<int>{3, 7}));
    // Trees 0 and 1 also meet the node condition and are counted once. The "=" starts the group
    // anew, so the bushes 3 and 7 are no longer in it.
    EXPECT_EQ(tgroup("=5 0.1 nod>=2;"), "Tree group 5: 8 tree(s) added \n");
    EXPECT_EQ(tgroup("=5 siz(4,4) =7 siz<4;"),
              "Tree group 5: 10 tree(s) added \nTree group 7: 0 tree(s) added \n");
    // A long name is cut, and the rest up to ")" passed over.
    std::string cmd = "=8 (" + std::string(40, 'n') + ") 1;";
    tgroup(cmd.c_str());
    EXPECT_EQ(std::string(treegroupname[8]), std::string(Namesize - 1, 'n'));
}

TEST_F(Buffer, TgroupRandomSelections) {
    for (int i = 0; i < 10; ++i) store(i);
    // The repeated command must draw the same trees, so a draw depends on ranseed and does not
    // carry on from the one before.
    ranseed = 7;
    EXPECT_EQ(tgroup("=1 *4;"), "Tree group 1: 4 tree(s) added \n");
    std::vector<int> first = members(1);
    EXPECT_EQ(tgroup("=1 *4;"), "Tree group 1: 4 tree(s) added \n");
    EXPECT_EQ(members(1), first);  // the same seed draws the same trees
    // Draws are made from the trees outside the group: six are left, so asking for six must fill
    // it to ten. Removal draws from the members in the same way.
    EXPECT_EQ(tgroup(">1 *6;"), "Tree group 1: 6 tree(s) added \n");
    EXPECT_EQ(members(1).size(), 10u);
    EXPECT_EQ(tgroup("<1 *3 <1 *7;"),
              "Tree group 1: 3 tree(s) removed \nTree group 1: 7 tree(s) removed \n");
    EXPECT_EQ(tgroup("<1 *1;"),
              "ERROR: Cannot remove 1 trees at random from group: only 0 trees in group! \n");
    EXPECT_EQ(tgroup("=2 *0 >2 *11;"),
              "ERROR: Tree group 2: 0 tree(s) added \nIn group definition, \"*\" must be "
              "followed by the number of trees to select, 1 - 10 \n");
    // Trees 0 to 7 go in first, which leaves two outside and makes a draw of three impossible. The
    // report of the first definition comes before the error.
    EXPECT_EQ(tgroup("=2 0.7 >2 *3;"),
              "ERROR: Tree group 2: 8 tree(s) added \nCannot add 3 trees at random to group: "
              "only 2 trees are outside group! \n");
}

TEST_F(Buffer, TgroupRefusals) {
    struct refused {
        const char* input;
        const char* message;
    };
    // Messages are listed without the "ERROR: " prefix and the closing " \n", which the loop adds.
    // With ten trees stored, 0 to 9, tree 12 is out of range; "=/" is tried before a group has
    // been taken.
    const refused cases[] = {
        {"=32 1;", "Can't define more than 32 groups of trees (0-31)"},
        {"=a 1;", "Can't define more than 32 groups of trees (0-31)"},
        {"=/ 1;", "Can't define more than 32 groups of trees (0-31)"},
        {"=1 (a*b) 1;", "Found illegal character when reading group name"},
        {"=1 (ab;", "Found illegal character when reading group name"},
        {"=1 0.9/0;", "Zap must be > 0"},
        {"=1 12;", "Error in scope: tree 12 ?"},
        {"=1 [nosuch];", "Name nosuch doesn't match any tree group name"},
        {"=1 {0 *};", "Unexpected * symbol when reading group"},
        {"=1 {40};", "Error in scope: tree group 40 ?"},
        {"=1 length<3;", "Found length while defining tree group"},
        {"=1 nod 3;", "nod must be followed by either =, >, <, or ("},
        {"=1 nod<=;", "Expected number after nod<"},
        {"=1 siz(1 2);", "Ranges must be separated by comma"},
        {"=1 siz(1,2;", "Range must be enclosed in parentheses"},
        {"=1 mono;", "Cannot check constraints: no constraints defined!"},
        {"=1 mono -;", "Cannot check constraints: no constraints defined!"},
        {"x;", "Must use =, > or <"},
        {"!;", "Must use =, > or <"},
        {"also;", "Unexpected string: also"},
        {"nope;", "Unexpected string: nope"},
        {"-nosuch;", "No tree group named nosuch"},
        {"-*;", "Found allien character (*) when expecting group name"},
    };
    for (int i = 0; i < 10; ++i) store(i);
    for (const refused& r : cases)
        EXPECT_EQ(tgroup(r.input), std::string("ERROR: ") + r.message + " \n") << r.input;
    // Sets the count straight to zero, then checks that listing, saving and defining all ask for
    // trees.
    trees_in_mem = 0;
    for (const char* needs_trees : {";", "*;", "=1 0;"})
        EXPECT_EQ(tgroup(needs_trees), "ERROR: Tree(s) are required \n") << needs_trees;
}

TEST_F(Buffer, TgroupSettings) {
    EXPECT_EQ(tgroup("noauto;"), "");
    EXPECT_EQ(autotreegroups, 0);
    EXPECT_EQ(tgroup("a;"), "");
    EXPECT_EQ(autotreegroups, 1);
    report_status = 1;
    EXPECT_EQ(tgroup("/;"), "Trees from files assigned to groups is OFF \n");
    EXPECT_EQ(tgroup("/;"), "Trees from files assigned to groups is ON \n");
    report_status = 0;
    // The third switch in a row, so automatic groups end up off; with report_status at 0 it says
    // nothing.
    EXPECT_EQ(tgroup("/;"), "");
    EXPECT_EQ(autotreegroups, 0);
    // Fewer than 32 groups are raised to 32, which is the present number and so is accepted even
    // with data read. Forty would change the size of the group sets and is refused.
    EXPECT_EQ(tgroup("+10;"), "Storing 32 tree groups \n");
    EXPECT_EQ(tgroup("+40;"),
              "ERROR: Number of tree-groups must be changed before reading data \n");
    EXPECT_EQ(num_treegroups, 32);
}

TEST_F(Buffer, TgroupUndefinesByNumberAndName) {
    for (int i = 0; i < 4; ++i) store(i);
    EXPECT_NE(tgroup("=1 (Grass) 0 =2 (gravel) 1 =3 (rock) 2 =4 3 =5 3;"), "");
    // The prefix "Gr" ignores case and undefines both Grass and gravel, and 4.5 is a range of
    // group numbers. Group 3, rock, matches neither and keeps its tree.
    EXPECT_EQ(tgroup("-Gr 4.5;"), "");
    for (int g : {1, 2, 4, 5}) {
        EXPECT_FALSE(tree_group_defined(g)) << g;
        EXPECT_TRUE(members(g).empty()) << g;
    }
    EXPECT_TRUE(tree_group_defined(3));
    EXPECT_EQ(members(3), std::vector<int>{2});
}

TEST_F(Buffer, TgroupListings) {
    for (int i = 0; i < 12; ++i) store(i);
    EXPECT_EQ(tgroup(";"), " \nGroups of trees: \n \n   none defined! \n");
    // Three kinds of group for the listing: one long enough to wrap after ten numbers, one short,
    // and one defined but empty.
    tgroup("=0 (All) 0. =2 (Few) 3 5 =4 ();");
    const char* plain = " \nGroups of trees: \n \n"
                        "    All (group 0, 12 trees): \n"
                        "          0,    1,    2,    3,    4,    5,    6,    7,    8,    9, \n"
                        "         10,   11 \n \n"
                        "    Few (group 2, 2 trees): \n"
                        "          3,    5 \n \n"
                        "    Group_4 (group 4, 0 trees): \n"
                        "       (empty) \n \n";
    EXPECT_EQ(tgroup(";"), plain);
    const char* saved = "tgroup \n \n \n"
                        "=0 (All)        0 1 2 3 4 5 6 7 8 9 10 11  \n"
                        "=2 (Few)        3 5  \n"
                        "=4 (Group_4)         \n"
                        " \n; \n";
    EXPECT_EQ(tgroup("*;"), saved);
    // The saved form reads back as the same groups.
    tgroup("-0.31;");
    EXPECT_FALSE(tree_group_defined(0));
    std::string again = saved;
    // The command name is cut off because the helper calls cmd_tgroup directly, and that reads
    // what follows the name.
    again = again.substr(std::strlen("tgroup"));
    EXPECT_EQ(tgroup(again.c_str()), "Tree group 0: 12 tree(s) added \nTree group 2: 2 tree(s) "
                                     "added \nTree group 4: 0 tree(s) added \n");
    EXPECT_EQ(tgroup(";"), plain);
}

TEST_F(Buffer, ManyTreeGroups) {
    // The number of groups can be changed only while there is no data set, so the one read by
    // SetUp is wiped first. Forty groups need two cells per set, and the tests on groups 33 to 39
    // reach the second.
    wipe_data();
    EXPECT_EQ(tgroup("+40;"), "Storing 40 tree groups \n");
    EXPECT_EQ(treegroupcells, 2);
    test::xread(matrix);
    EXPECT_EQ(tgroup("+40;"), "Storing 40 tree groups \n");
    // Trees 0 to 39 take the group of their own number; trees 40 to 44 wrap round and replace the
    // members of groups 0 to 4.
    for (int i = 0; i < 45; ++i) store(i, "auto");
    EXPECT_EQ(members(39), std::vector<int>{39});
    EXPECT_EQ(members(0), std::vector<int>{40});
    EXPECT_EQ(members(4), std::vector<int>{44});
    EXPECT_EQ(nextautotreegroup, 5);
    // Group 39 gives tree 39, groups 33 and 34 give trees 33 and 34, and tree 0 is listed itself.
    // Tree 35, the group's automatic member, is replaced.
    EXPECT_EQ(tgroup("=35 (high) [39] {33.34} 0;"), "Tree group 35: 4 tree(s) added \n");
    EXPECT_EQ(members(35), (std::vector<int>{0, 33, 34, 39}));
    ASSERT_EQ(set_tree_space(500, 0), 1);
    EXPECT_EQ(members(35), (std::vector<int>{0, 33, 34, 39}));
    EXPECT_EQ(tgroup("-hi;"), "");
    EXPECT_FALSE(tree_group_defined(35));
    EXPECT_TRUE(members(35).empty());
    wipe_data();
    // TearDown does not reset these two, so they are put back here for the tests that follow,
    // after the wipe because the group sets of a loaded data set are sized by them.
    num_treegroups = 32;
    treegroupcells = 1;
}

}  // namespace
