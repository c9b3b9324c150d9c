// Putting a tree into a chosen slot. Plan: store_tree_in_slot on a small matrix under no
// collapsing and under rule 1 (two resolutions of one collapsed polytomy): it scores the slot's
// tree with final sets, writes its collapsed form and check value, answers whether a stored
// tree is the same, and neither chains the slot nor counts it; records left above a cut buffer
// are no duplicates; copy_tree_to_slot copies the entries only.
#include "engine/packed_score_support.h"
#include "engine/collapse.h"
#include "packed_tree_data.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/tree_slots.h"
#include "trees/treebuf.h"

using namespace zem;
using V = std::vector<int32_t>;

namespace {

class TreeSlots : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        saved_rule_ = get_collapse_rule();
        suboptimal = 0;
        // Six taxa; groups {2 3 4 5} and {4 5}.
        discrete("2 6\nT0 00\nT1 00\nT2 10\nT3 10\nT4 11\nT5 11\n;");
        trees_in_mem = 0;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(ntax, 6);
        clear_check_buckets();
    }
    void TearDown() override {
        set_collapse_rule(saved_rule_);
        set_collapser();
        trees_in_mem = 0;
        PackedScoreBase::TearDown();
    }
    static void use_rule(int code) {
        set_collapse_rule(code);
        set_collapser();
    }
    static V packed_tree(const char* text) {
        V t = test::parse_tree(text);
        pack_one_tree(t.data());
        return t;
    }
    static bool chained(int slot) {
        for (int b = 0; b < 128; ++b)
            for (const tree_check_rec* r = treechklist[b].next; r; r = r->next)
                if (r == treechk + slot) return true;
        return false;
    }
    int saved_rule_ = 0;
};

TEST_F(TreeSlots, TellsWhetherTheTreeIsStoredWithoutStoringIt) {
    // Both trees score 2; they differ only inside the polytomy that rule 1 collapses.
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    V b = packed_tree("(0 (1 ((2 3)(4 5))))");
    V c = packed_tree("(0 (2 (1 (3 (4 5)))))");
    for (int code : {0, 1}) {
        SCOPED_TRACE("rule " + std::to_string(code));
        use_rule(code);
        clear_check_buckets();
        trees_in_mem = 0;
        ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
        // The same tree, as a search hands it over.
        EXPECT_EQ(store_tree_in_slot(a.data(), 1), 0);
        EXPECT_EQ(treechk[1].score, 2.0);
        EXPECT_EQ(treechk[1].check, treechk[0].check);
        EXPECT_EQ(same_collapsed_trees(mem_tree[1], mem_tree[0]), 1) << "slot in collapsed form";
        EXPECT_EQ(trees_in_mem, 1);
        EXPECT_FALSE(chained(1));
        // Another resolution: the same tree only once collapsed.
        EXPECT_EQ(store_tree_in_slot(b.data(), 1), code == 0 ? 1 : 0);
        // A tree one step longer.
        EXPECT_EQ(store_tree_in_slot(c.data(), 1), 1);
        EXPECT_EQ(treechk[1].score, 3.0);
        EXPECT_EQ(trees_in_mem, 1);
        EXPECT_FALSE(chained(1));
        EXPECT_EQ(a, packed_tree("(0 (1 (2 (3 (4 5)))))")) << "the tree handed over is kept";
    }
}

TEST_F(TreeSlots, RecordsAboveTheStoredTreesAreNoDuplicates) {
    use_rule(0);
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    ASSERT_EQ(store_swapped_tree(a.data(), 0), 1);
    ASSERT_EQ(store_swapped_tree(packed_tree("(0 (2 (1 (3 (4 5)))))").data(), 1), 1);
    // The buffer is cut to its first tree; slot 1's record stays chained.
    trees_in_mem = 1;
    V c = packed_tree("(0 (2 (1 (3 (4 5)))))");
    EXPECT_EQ(store_tree_in_slot(c.data(), 2), 1);
    EXPECT_EQ(store_tree_in_slot(a.data(), 2), 0);
}

TEST_F(TreeSlots, CopyTreeToSlotCopiesTheEntriesOnly) {
    V a = packed_tree("(0 (1 (2 (3 (4 5)))))");
    treechk[3].score = 7.5;
    copy_tree_to_slot(a.data(), 3);
    EXPECT_EQ(V(mem_tree[3], mem_tree[3] + hinod), V(a.begin(), a.begin() + hinod));
    EXPECT_EQ(treechk[3].score, 7.5);
    EXPECT_EQ(trees_in_mem, 0);
}

}  // namespace
