// Task 0's reading of a worker's move message in parallel TBR (tag 21): the sender field must
// be the sister the message came from and one of the job's sisters, else the message is
// dropped and no record changes; a move fills its sender's record (with the score in modes 2
// and 3), an end of share marks the sister done. A received move is checked against the tree as
// the moves before it left it.
#include "parallel/msg.h"
#include "interp/dispatch.h"
#include "interp/startup.h"
#include "parallel/parallel.h"
#include "search/ptbr.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "engine/packed.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <vector>

using namespace zem;

namespace {

// A tag-21 message of the given ints (and a score when one is given), as a worker packs it.
std::vector<char> move_message(std::vector<int32_t> ints, double score = -1) {
    msg_begin(0);
    msg_put_ints(ints.data(), static_cast<int>(ints.size()));
    if (score >= 0) msg_put_double(score);
    std::vector<char> bytes(mpi_buffer, mpi_buffer + msg_packed_bytes());
    msg_end();
    return bytes;
}

int take(std::vector<char> bytes, int source) {
    msg_read_from(bytes.data(), bytes.size());
    int r = ptbr_take_move(source);
    msg_done();
    return r;
}

void start_job(int sisters, int mode) {
    test::init();
    mpi = 1;
    num_psisters = sisters;
    slave_on_ptbr = mode;
    pswaplist.assign(static_cast<size_t>(sisters), pswap_rec{});
    for (pswap_rec& p : pswaplist) p.clip = 1;
    ptbr_start_messages();
}

}  // namespace

TEST(ParallelTbr, AMoveWhoseSenderFieldIsNotItsSourceIsDropped) {
    start_job(3, 1);
    struct Case {
        std::vector<int32_t> ints;
        int source;
    } dropped[] = {
        {{2, 9, 10, 11, 0}, 1},  // names sister 2, came from sister 1
        {{3, 9, 10, 11, 0}, 3},  // beyond the job's sisters
        {{-1, 9, 10, 11, 0}, 1},
        {{0, 9, 10, 11, 0}, 0},  // task 0 sends no moves to itself
        {{2, 0, 0}, 1},          // an end of share in another sister's name
    };
    for (const Case& c : dropped) {
        EXPECT_EQ(take(move_message(c.ints), c.source), -1);
        for (const pswap_rec& p : pswaplist) {
            EXPECT_EQ(p.clip, 1);
            EXPECT_EQ(p.pending, 0);
        }
    }
    slave_on_ptbr = 0;
}

TEST(ParallelTbr, AMoveFillsItsSendersRecordAndAnEndOfShareMarksItDone) {
    start_job(3, 2);
    EXPECT_EQ(take(move_message({2, 9, 10, 11, 3}, 41.0), 2), 1);
    const pswap_rec& p = pswaplist[2];
    EXPECT_EQ(p.clip, 9);
    EXPECT_EQ(p.reroot, 10);
    EXPECT_EQ(p.dest, 11);
    EXPECT_EQ(p.msgnum, 3);
    EXPECT_EQ(p.sender, 2);
    EXPECT_EQ(p.pending, 1);
    EXPECT_EQ(p.score, 41.0);
    EXPECT_EQ(pswaplist[1].pending, 0);
    EXPECT_EQ(take(move_message({1, 0, 0}), 1), 0);
    EXPECT_EQ(pswaplist[1].clip, 0);
    slave_on_ptbr = 0;
}

TEST(ParallelTbr, AFailureNoticeOfAnEarlierRunIsPassedOver) {
    // A worker's failure notice carries minus the number of its run; only the notice of the
    // run under way ends it. The run under way is found as the one whose notice is taken.
    start_job(3, 1);
    int run = 0;
    for (int k = 1; k < 1000 && !run; ++k)
        if (take(move_message({1, 0, -k}), 1) == 0) run = k;
    ASSERT_GT(run, 0);
    EXPECT_EQ(pswaplist[1].clip, 0);
    EXPECT_STREQ(current_command, "ERROR");
    pswaplist[1].clip = 1;
    ptbr_start_messages();  // the next run: the notice of the last one changes nothing
    EXPECT_EQ(take(move_message({1, 0, -run}), 1), -1);
    EXPECT_EQ(pswaplist[1].clip, 1);
    EXPECT_EQ(take(move_message({1, 0, -(run + 1)}), 1), 0);
    EXPECT_EQ(pswaplist[1].clip, 0);
    slave_on_ptbr = 0;
}

TEST(ParallelTbr, AMoveIsCheckedAgainstTheTreeAsItIsNow) {
    // Five taxa; the root (5) holds terminal 0 and node 6, 6 holds 1 and 7, 7 holds 2 and 8, 8
    // holds 3 and 4.
    test::read_matrix("1 5 A 0 B 0 C 1 D 1 E 1 ;");
    ASSERT_EQ(ntax, 5);
    const int hinod_was = hinod;
    int32_t* const sis_was = sis;
    hinod = 9;
    std::vector<int32_t> tree = {5, 6, 7, 8, 8, 5, 5, 6, 7};
    std::vector<int32_t> sisters(9, 0);
    const int pairs[][2] = {{0, 6}, {1, 7}, {2, 8}, {3, 4}};
    for (const auto& p : pairs) {
        sisters[static_cast<size_t>(p[0])] = p[1];
        sisters[static_cast<size_t>(p[1])] = p[0];
    }
    sis = sisters.data();
    ptbr_tree = tree.data();
    struct Case {
        int clip, reroot, dest, valid;
    };
    const Case cases[] = {
        {8, 3, 1, 1},  // node 8 rerooted at 3, onto the branch of 1
        {2, 2, 3, 1},  // terminal 2 onto the branch of 3
        {6, 2, 0, 1},  // the root's other child rerooted: terminal 0 moved to the branch of 2
        {7, 2, 0, 0},  // node 7 is not the root's child: the branch of 0 is not its to take
        {1, 1, 0, 0},
        {8, 8, 1, 0},  // an internal node rerooted on itself
        {8, 3, 7, 0},  // onto its own parent's branch
        {8, 4, 2, 0},  // its home place, rooted as it is (either child names that rooting)
        {7, 8, 1, 0},
        {7, 3, 1, 1},  // node 7's home place, rerooted at 3
        {8, 2, 1, 0},  // a rerooting outside it
        {7, 3, 8, 0},  // onto a branch inside it
        {5, 1, 0, 0},  // the root never moves
        {0, 0, 3, 0},  // nor does terminal 0
    };
    for (const Case& c : cases) {
        pswap_rec rec{};
        rec.clip = c.clip;
        rec.reroot = c.reroot;
        rec.dest = c.dest;
        EXPECT_EQ(ptbr_move_valid(rec), c.valid) << c.clip << " " << c.reroot << " " << c.dest;
    }
    ptbr_tree = nullptr;
    sis = sis_was;
    hinod = hinod_was;
}
