// The tree operations of moved landmark trees: re-rooting a clade on an inner branch (a path
// of several nodes turned round, and the cases that change nothing) and joining a clade into
// a branch or onto the root's branch of terminal 0.
#include "data/data.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <vector>

namespace zem {
namespace {

// Five terminals, root 5; the tree (0,(1,(2,(3,4)))) on nodes 6, 7, 8, with its child arrays.
class LmTrees : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {lef, rig, sis};
        saved_ntax_ = ntax;
        ntax = 5;
        l_.assign(9, -1), r_.assign(9, -1), s_.assign(9, -1);
        lef = l_.data(), rig = r_.data(), sis = s_.data();
        anc_ = {6, 6, 7, 8, 8, 9, 5, 6, 7};
        kids(5, 0, 6), kids(6, 1, 7), kids(7, 2, 8), kids(8, 3, 4);
    }
    void TearDown() override {
        lef = saved_[0], rig = saved_[1], sis = saved_[2];
        ntax = saved_ntax_;
    }
    void kids(int n, int a, int b) { lef[n] = a, rig[n] = b, sis[a] = b, sis[b] = a; }
    void expect_kids(int n, int a, int b) {
        EXPECT_EQ(lef[n], a) << n;
        EXPECT_EQ(rig[n], b) << n;
        EXPECT_EQ(sis[a], b) << n;
        EXPECT_EQ(sis[b], a) << n;
        EXPECT_EQ(anc_[a], n) << a;
        EXPECT_EQ(anc_[b], n) << b;
    }
    std::vector<int32_t> l_, r_, s_, anc_;
    std::vector<int32_t*> saved_;
    int saved_ntax_ = 0;
};

TEST_F(LmTrees, RerootTurnsThePathRound) {
    // The clade of 6, (1,(2,(3,4))), re-rooted on the branch above 3: (3,(4,(2,1))).
    lm_reroot_clade(3, 6, anc_.data());
    expect_kids(6, 3, 8);
    expect_kids(8, 4, 7);
    expect_kids(7, 2, 1);
    // Re-rooted on the branch above 2 from there: (2,(1,(4,3))) with the same node numbers.
    lm_reroot_clade(2, 6, anc_.data());
    expect_kids(6, 2, 7);
    expect_kids(7, 1, 8);
    expect_kids(8, 4, 3);
}

TEST_F(LmTrees, RerootThatChangesNothing) {
    std::vector<int32_t> before = anc_, lb = l_, rb = r_;
    lm_reroot_clade(6, 6, anc_.data());  // x is y
    lm_reroot_clade(7, 6, anc_.data());  // x's parent is y
    lm_reroot_clade(4, 3, anc_.data());  // y a terminal
    EXPECT_EQ(anc_, before);
    EXPECT_EQ(l_, lb);
    EXPECT_EQ(r_, rb);
}

TEST_F(LmTrees, JoinIntoABranchAndOntoTheRoot) {
    // Terminal 3 clipped with its parent 8: node 7 keeps 2 and 4.
    kids(7, 2, 4);
    anc_[4] = 7;
    lm_join_clade(3, 1, anc_.data());
    expect_kids(8, 1, 3);
    expect_kids(6, 7, 8);
    EXPECT_EQ(anc_[8], 6);
    // Destination 0: the root holds terminal 0 and the clade only.
    lm_join_clade(3, 0, anc_.data());
    expect_kids(5, 0, 3);
}

}  // namespace
}  // namespace zem
