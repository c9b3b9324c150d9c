// Sectors of parallel jobs, with a recorder in place of the sender: an exclusive job sends as
// many sectors as the count foretold for the same seed (even and randomized sizes), each of
// fewer than half the taxa, and with a sector list only the listed chunks; a sector tree
// rearranged while it is sent changes its own score and the whole tree's by the same amount;
// the stored tree keeps its topology; random sectors refuse 7 taxa and take 8 (one sector per
// task, at most half the taxa); diameter sectors refuse 5 taxa and take 6; a sector whose
// set-up refused it is sent with the whole tree's score and puts nothing back; the single
// sector lists its node's descendants.
#include "engine/packed_score_support.h"
#include "engine/scoring.h"
#include "interp/startup.h"
#include "search/mult_support.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/slave_sectors.h"
#include "trees/treebuf.h"
#include <string>
#include <vector>

using namespace zem;

namespace {

struct sent_sector {
    int task;
    double difference, score;
    int taxa;     // terminals of the reduced data (outer HTU included)
    int top;      // the whole tree's top node of the sector
    bool set_up;  // reduced data in force
};
std::vector<sent_sector> sent;
// Rearranges the first sector tree of four terminals or more; its change of score.
bool rearrange_first = false;
double rearranged_by = 0;

// One NNI below the sector's top node: the other child of a node trades places with a
// grandchild. Returns false when the sector tree has no such pair.
bool sector_nni(int32_t* tree, int n, int which) {
    int seen = 0;
    for (int a = n + 2; a <= 2 * n - 2; ++a) {
        const int v = tree[a];
        if (v <= n) continue;
        int b = -1, x = -1;
        for (int i = 0; i <= 2 * n - 2; ++i) {
            if (i == n || i == a) continue;
            if (tree[i] == v && b < 0) b = i;
            if (tree[i] == a && x < 0) x = i;
        }
        if (b < 0 || x < 0 || seen++ < which) continue;
        tree[b] = a;
        tree[x] = v;
        return true;
    }
    return false;
}

void recorder(int32_t task, double difference, double score) {
    sent.push_back({task, difference, score, ntax, below_was, slave_sector_set_up != 0});
    if (!rearrange_first || !slave_sector_set_up || ntax < 4) return;
    rearrange_first = false;
    std::vector<int32_t> was(sectree, sectree + hinod);
    for (int which = 0; which < 2 * ntax; ++which) {
        if (!sector_nni(sectree, ntax, which)) break;
        rearranged_by = tree_score(sectree, 1) - score;
        if (rearranged_by != 0) return;
        std::copy(was.begin(), was.end(), sectree);
    }
}

class SlaveSectors : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        sent.clear();
        rearrange_first = false;
        rearranged_by = 0;
        send_sector_to_task = recorder;
    }
    void TearDown() override {
        end_search();
        send_sector_to_task = nullptr;
        sectorlist = nullptr;
        xss_use_even_sizes = 0;
        PackedScoreBase::TearDown();
    }
    static std::vector<int32_t> stored(int t) {
        return std::vector<int32_t>(mem_tree[t], mem_tree[t] + nodz);
    }
    // A matrix of taxa rows of four characters, and one tree of it in memory.
    static void small_data(int taxa) {
        std::string data = "xread 6 " + std::to_string(taxa) + "\n";
        const char* rows[] = {"000000", "001100", "011000", "110011",
                              "111111", "101010", "100101", "010110"};
        for (int i = 0; i < taxa; ++i) data += "t" + std::to_string(i) + " " + rows[i] + "\n";
        test::run_searches(data + "; hold 10; rseed 1; mult=replications 1;");
    }
};

TEST_F(SlaveSectors, AnExclusiveJobSendsTheChunksCountedAndPutsTheTreeBack) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 10; rseed 3; mult=replications 1;");
    const std::vector<int32_t> before = stored(0);
    const int half = nt / 2;
    for (int even : {0, 1}) {
        SCOPED_TRACE(even);
        xss_use_even_sizes = even;
        if (even) seed_random();
        ranseed = 17;
        int count = -1;
        ASSERT_EQ(failure([&] { count = divide_tree_in_chunks(0, 4, 1); }), "");
        sent.clear();
        if (even) seed_random();
        ranseed = 17;
        std::string m = failure([] { select_xss_sector_for_slave(mem_tree[0], 4); });
        ASSERT_EQ(m, "");
        end_search();
        EXPECT_EQ(static_cast<int>(sent.size()), count);
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].task, static_cast<int>(i));
            EXPECT_LT(sent[i].taxa, half) << "exclusive chunks hold fewer than half the taxa";
        }
        EXPECT_EQ(stored(0), before);
    }
    // Only the listed chunks (1 and 3), to tasks 0 and 1.
    std::vector<sent_sector> all = sent;
    ASSERT_GE(all.size(), 4u);
    int8_t list[MAX_CHUNKS + 1] = {};
    list[1] = list[3] = 1;
    sectorlist = list;
    sent.clear();
    ranseed = 17;
    ASSERT_EQ(failure([] { select_xss_sector_for_slave(mem_tree[0], 4); }), "");
    end_search();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].task, 0);
    EXPECT_EQ(sent[1].task, 1);
    if (all.size() == 4u) {
        EXPECT_EQ(sent[0].top, all[1].top);
        EXPECT_EQ(sent[1].top, all[3].top);
    }
    EXPECT_EQ(stored(0), before);
}

TEST_F(SlaveSectors, ARearrangedSectorChangesItsScoreAndTheWholeTreesAlike) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 10; rseed 2; mult=replications 1;");
    const std::vector<int32_t> before = stored(0);
    rearrange_first = true;
    ranseed = 5;
    ASSERT_EQ(failure([] { select_xss_sector_for_slave(mem_tree[0], 6); }), "");
    ASSERT_FALSE(sent.empty());
    ASSERT_NE(rearranged_by, 0) << "no rearrangement changed the first sector's score";
    // The pair sent adds up to the whole tree's score, and the whole tree (put back with the
    // rearranged sector, all later sectors as they were) changed by the sector's change.
    const double whole = sent[0].difference + sent[0].score;
    for (const sent_sector& s : sent) EXPECT_DOUBLE_EQ(s.difference + s.score, whole);
    EXPECT_DOUBLE_EQ(tree_score(anx, 1) - whole, rearranged_by);
    end_search();
    EXPECT_EQ(stored(0), before) << "the stored tree keeps its topology";
}

TEST_F(SlaveSectors, RandomSectorsRefuseSevenTaxaAndTakeEight) {
    small_data(7);
    EXPECT_NE(failure([] {
                  select_rss_sector_for_slave(mem_tree[0], 3, -1, 10);
              }).find("P-ZEM: cannot spawn parallel sectorial searches for less than 8 taxa"),
              std::string::npos);
    EXPECT_TRUE(sent.empty());
    small_data(8);
    const std::vector<int32_t> before = stored(0);
    ASSERT_EQ(failure([] { select_rss_sector_for_slave(mem_tree[0], 3, -1, 10); }), "");
    end_search();
    ASSERT_EQ(sent.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[static_cast<size_t>(k)].task, k);
        if (sent[static_cast<size_t>(k)].set_up) {
            EXPECT_LE(sent[static_cast<size_t>(k)].taxa, 4);
        }
    }
    sent.clear();
    ASSERT_EQ(failure([] { select_rss_sector_for_slave(mem_tree[0], 2, 5, 3); }), "");
    end_search();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].task, 5);
    EXPECT_EQ(sent[1].task, 5);
    EXPECT_EQ(stored(0), before);
}

TEST_F(SlaveSectors, DiameterSectorsRefuseFiveTaxaAndTakeSix) {
    small_data(5);
    EXPECT_NE(failure([] {
                  select_dss_sector_for_slave(mem_tree[0], 0, 2);
              }).find("P-ZEM: cannot run diameter SS for 6 taxa or less"),
              std::string::npos);
    EXPECT_TRUE(sent.empty());
    small_data(6);
    ASSERT_EQ(failure([] { select_dss_sector_for_slave(mem_tree[0], 0, 2); }), "");
    EXPECT_EQ(sent.size(), 1u);
}

// A sector set up before (its sectree and wholetree still there), then one whose set-up
// refuses it: the second is sent with the whole tree's score and a difference of 0, and the
// working tree stays the tree it was.
TEST_F(SlaveSectors, ARefusedSectorIsSentWithTheWholeScoreAndPutsNothingBack) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 10; rseed 3; mult=replications 1;");
    ranseed = 9;
    ASSERT_EQ(failure([] { select_xss_sector_for_slave(mem_tree[0], 4); }), "");
    end_search();
    ASSERT_FALSE(sent.empty());
    sent.clear();
    // A diameter of 0 around a terminal holds nothing to analyse.
    std::string m = failure([] { select_dss_sector_for_slave(mem_tree[0], 0, 0); });
    ASSERT_EQ(m, "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].set_up);
    EXPECT_EQ(sent[0].difference, 0);
    std::vector<int32_t> loaded(mem_tree[0], mem_tree[0] + hinod);
    for (int32_t& v : loaded) v &= 0x7fffffff;
    EXPECT_EQ(std::vector<int32_t>(anx, anx + hinod), loaded);
    EXPECT_DOUBLE_EQ(tree_score(anx, 1), sent[0].score);
}

TEST_F(SlaveSectors, TheSingleSectorListsItsNodesDescendants) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("hold 10; rseed 3; mult=replications 1;");
    // A node with a small clade: the sector is the node and its two children.
    int node = -1;
    std::string m = failure([&] {
        prepare_search_command(cmd_sectsch, ';');
        schgettree(mem_tree[0]);
        chunk_terminal_counts();
        for (int v = ntax + 1; v < hinod && node < 0; ++v)
            if (ladd[v] >= 6 && ladd[v] <= 20) node = v;
    });
    ASSERT_EQ(m, "");
    ASSERT_GE(node, 0);
    EXPECT_EQ(failure([&] { select_css_sector_for_slave(mem_tree[0], node); }), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].top, node);
    EXPECT_DOUBLE_EQ(sent[0].difference + sent[0].score, parcss_nitscore);
    // A node of half the taxa or more below it, dissolved down to terminals, is refused.
    addtopsectmin = 2;
    sent.clear();
    m = failure([&] { select_css_sector_for_slave(mem_tree[0], ntax); });
    addtopsectmin = 10;
    EXPECT_NE(m.find("P-ZEM: reduced data set is too big ("), std::string::npos) << m;
    EXPECT_TRUE(sent.empty());
}

}  // namespace
