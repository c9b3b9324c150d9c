// The data set's arrays. Plan: the memory estimate's arithmetic (the worked example of 17,825
// bytes and its variants: no cost rows, links, a proportion) and its text; the megabyte
// formatter at its switch; where a read leaves the arrays, the locks and the tree buffer in the
// arena, and that wiping the data gives all of it back; "xwipe"; the node labels forgotten
// with their rows (a wipe, a failed read, a new arena).
#include "data/data.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "links/links.h"
#include "search/sectors.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

class DataArrays : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_data();
        int now[8] = {nc, nt, nodz, Namesize, maxstate, celldim, maxtxtsz, allow_sankoff};
        std::memcpy(saved, now, sizeof saved);
    }
    void TearDown() override {
        nc = saved[0];
        nt = saved[1];
        nodz = saved[2];
        Namesize = saved[3];
        maxstate = saved[4];
        celldim = saved[5];
        maxtxtsz = saved[6];
        allow_sankoff = saved[7];
        xlinks_allowed = 0;
        ram_x_proportion = 0;
        if (datonlytag) wipe_data();
    }
    // The dimensions of the worked example: 10 characters, 5 taxa, 1-byte cells.
    static void example_dimensions() {
        nc = 10;
        nt = 5;
        nodz = 9;
        Namesize = 32;
        maxstate = 8;
        celldim = 1;
        maxtxtsz = 128;
        allow_sankoff = 1;
        xlinks_allowed = 0;
        ram_x_proportion = 0;
    }
    static long long estimate(std::string* text = nullptr) {
        test::capture out;
        long long bytes = report_data_memory();
        if (text) *text = out.text();
        return bytes;
    }
    static void read(const char* text) { test::xread(text); }
    int saved[8];
};

// The worked example's 17825 bytes, and 8 bytes for each taxon's bit set of the shrunk groups.
constexpr long long worked_example = 17825 + 5 * 8;

TEST_F(DataArrays, TheWorkedExampleNeeds17825BytesAndTheShrunkGroups) {
    example_dimensions();
    std::string text;
    EXPECT_EQ(estimate(&text), worked_example);
    EXPECT_EQ(text, "Matrix (10x5, 8 states). Memory required for data: 0.02 Mbytes \n");
}

TEST_F(DataArrays, EstimateVariants) {
    example_dimensions();
    allow_sankoff = 0;  // no cost rows: 4458 + 7165 = 11623, a quarter rounded down times 5
    EXPECT_EQ(estimate(), 14525 + 40);
    allow_sankoff = 1;
    xlinks_allowed = 2;  // L = 20: 160 + 240 + 1280 + 160 more
    EXPECT_EQ(estimate(), worked_example + 1840);
    xlinks_allowed = 0;
    ram_x_proportion = 1.5;
    std::string text;
    EXPECT_EQ(estimate(&text), static_cast<long long>(worked_example * 1.5));
    EXPECT_NE(text.find("N.B.: allocating no less than 1.50 of expected RAM \n"),
              std::string::npos);
    ram_x_proportion = 0;
    nc = 0;  // no characters: no cost rows and no cells
    EXPECT_EQ(estimate(), (4 * 0 + 3072 + 216 + 1152 + 9 + 160 + 512 + 5332) / 4 * 5 + 40);
}

// The shrunk groups take n bits for each of n taxa: at many taxa they are most of the data
// set, and the estimate is never below what the arrays take.
TEST_F(DataArrays, TheEstimateCountsTheTableThatGrowsAsTheSquareOfTheTaxa) {
    example_dimensions();
    for (int taxa : {5, 1000, 20001, 100001}) {
        nt = taxa;
        nodz = 2 * taxa - 1;
        nc = 1;
        EXPECT_GE(static_cast<uint64_t>(estimate()), data_arrays_least_bytes()) << taxa << " taxa";
    }
}

TEST_F(DataArrays, MegabytesSwitchToWholeNumbersAboveOneBillion) {
    const struct {
        long long bytes;
        const char* text;
    } cases[] = {{2500000000LL, "2500 Mbytes"},
                 {1000000000LL, "1000.00 Mbytes"},
                 {17825, "0.02 Mbytes"},
                 {0, "0.00 Mbytes"}};
    for (const auto& c : cases) {
        test::capture out;
        print_mbytes(c.bytes);
        EXPECT_EQ(out.text(), c.text);
    }
}

TEST_F(DataArrays, AReadLeavesDataThenTreesUnderTheirLocks) {
    int32_t depth = ram_lock_depth();
    char* low = ram_low_mark();
    char* high = ram_high_mark();
    read("5 4\nAlpha 01234\nBeta 11111\nGamma 2?2[01]2\nDelta 33333\n;");
    ASSERT_NE(datatag, 0);
    EXPECT_EQ(datonlytag, depth + 1);
    EXPECT_EQ(datatag, depth + 2);
    EXPECT_EQ(ram_high_mark(), high);  // the read's working memory at the high end is back
    char* data_end = ram_lock_low_mark(datonlytag);
    char* trees_end = ram_lock_low_mark(datatag);
    auto inside = [](const void* p, const char* from, const char* to) {
        return static_cast<const char*>(p) >= from && static_cast<const char*>(p) < to;
    };
    // The data arrays lie between the old low mark and the data lock; the rows, read into the
    // arena's free room, are moved into place taxon 0 first, the names last taxon first.
    for (const void* p : {(const void*)charcodes, (const void*)oldccodes, (const void*)matrix1,
                          (const void*)taxname[0], (const void*)taxact, (const void*)lef,
                          (const void*)nodmsg, (const void*)sectsch_tracking_chart})
        EXPECT_TRUE(inside(p, low, data_end));
    EXPECT_EQ(static_cast<void*>(matrix1[2]), static_cast<void*>(matrix[2]));
    EXPECT_EQ(static_cast<void*>(matrix4[2]), static_cast<void*>(matrix[2]));
    EXPECT_GT(static_cast<void*>(matrix1[3]), static_cast<void*>(matrix1[0]));
    EXPECT_LT(static_cast<void*>(taxname[3]), static_cast<void*>(taxname[0]));
    EXPECT_EQ(taxname[4], nullptr);
    EXPECT_EQ(static_cast<void*>(ancstates1), static_cast<void*>(matrix1[0]));
    // The tree buffer follows, in the order its own rebuild keeps.
    const void* order[] = {
        mem_tree,     mem_tree[0], treechk,   treechklist,  treegroup,     treegroup[maxtrees - 1],
        treegroup[0], taxgroup,    chargroup, taxscopelist, treescopelist, charscopelist};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
        EXPECT_TRUE(inside(order[i], data_end, trees_end)) << i;
        if (i) {
            EXPECT_LT(order[i - 1], order[i]) << i;
        }
    }
    EXPECT_EQ(maxtrees, 100);
    EXPECT_EQ(realmaxtrees, 100);
    EXPECT_EQ(trees_in_mem, 0);
    for (int i = 0; i < maxtrees; ++i) {
        EXPECT_EQ(treechk[i].tree, mem_tree[i]);
        EXPECT_EQ(treescopelist[i], 1);
    }
    EXPECT_EQ(mem_tree[1] - mem_tree[0], nodz);
    EXPECT_STREQ(treegroupname[31], "Group_31");
    EXPECT_STREQ(taxgroupname[0], "Group_0");
    EXPECT_STREQ(chargroupname[7], "Group_7");
    EXPECT_EQ(nodz, 7);
    EXPECT_EQ(root, 6);
    EXPECT_EQ(ntax, 4);
    EXPECT_EQ(realntax, 4);
}

TEST_F(DataArrays, RecordsAndTaxaAfterARead) {
    read("3 4\nA 012\nB 1[12]?\nC 000\nD 111\n;");
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        EXPECT_EQ(cc.weight, 1u);
        EXPECT_EQ(cc.active, 1);
        EXPECT_EQ(cc.additive, 0);
        EXPECT_EQ(cc.sankoff, 0);
        EXPECT_EQ(cc.block, 0u);
        EXPECT_EQ(cc.type, 1);
        EXPECT_EQ(cc.least_cost, 1u);
        EXPECT_EQ(oldccodes[c].weight, 1u);
        for (int i = 0; i < maxstate; ++i)
            for (int j = 0; j < maxstate; ++j)
                EXPECT_EQ(cc.costs[i * maxstate + j], i == j ? 0 : 1);
    }
    EXPECT_EQ(charcodes[2].states_present, 7u);      // the census ran: 2, ?, 0 and 1
    EXPECT_EQ(charcodes[1].states_present, 7u);      // 1, [12], 0 and 1
    EXPECT_EQ(charcodes[1].informative_states, 2u);  // only state 1 is in two taxa or more
    for (int t = 0; t < nt; ++t) EXPECT_EQ(taxact[t], 1);
    EXPECT_EQ(cell_at(1, 1), 6u);
    EXPECT_EQ(cell_at(1, 2), MISSING);
}

TEST_F(DataArrays, WipingGivesTheArenaBack) {
    int32_t depth = ram_lock_depth();
    char* low = ram_low_mark();
    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    char* first = static_cast<char*>(static_cast<void*>(charcodes));
    trees_in_mem = 3;
    wipe_data();
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(datonlytag, 0);
    EXPECT_EQ(ram_lock_depth(), depth);
    EXPECT_EQ(ram_low_mark(), low);
    EXPECT_EQ(trees_in_mem, 0);
    EXPECT_EQ(nblocks, 0);
    EXPECT_EQ(ccodetag, 0);
    // The node labels went with the data: a later drawing setting ("tplot:") clears labels
    // through them, which wrote into the released arena.
    EXPECT_EQ(nodmsg, nullptr);
    EXPECT_EQ(data_nodmsg, nullptr);
    // A second read after the wipe lands where the first one did.
    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    EXPECT_EQ(datonlytag, depth + 1);
    EXPECT_EQ(static_cast<char*>(static_cast<void*>(charcodes)), first);
}

// The node labels go whenever their rows do: a new arena ("mxram N") left nodmsg pointing
// into the freed arena, and "tplot:" cleared labels through it. A read that fails keeps the
// loaded data set, labels included; without data loaded it leaves no labels.
TEST_F(DataArrays, FailedReadsAndNewArenasForgetTheNodeLabels) {
    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    ASSERT_NE(nodmsg, nullptr);
    char** labels = nodmsg;
    bool completed = true;
    test::run_handler(cmd_xread, "3 4\nA 012\nB 1%0\nC 201\nD 000\n;", &completed);
    EXPECT_FALSE(completed);
    EXPECT_NE(datatag, 0);
    EXPECT_EQ(nodmsg, labels);
    EXPECT_EQ(data_nodmsg, labels);
    wipe_data();
    test::run_handler(cmd_xread, "3 4\nA 012\nB 1%0\nC 201\nD 000\n;", &completed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(nodmsg, nullptr);
    EXPECT_EQ(data_nodmsg, nullptr);

    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    ASSERT_NE(nodmsg, nullptr);
    uint64_t arena = Minram;
    {
        test::set_input("20;");
        test::capture out;
        cmd_mxram();
        EXPECT_NE(out.text().find("will discard current data"), std::string::npos);
    }
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(nodmsg, nullptr);
    EXPECT_EQ(data_nodmsg, nullptr);
    test::capture quiet;
    ram_arena_resize(arena);
}

TEST_F(DataArrays, XwipeForgetsLoadedDataOnly) {
    int32_t depth = ram_lock_depth();
    {
        test::capture out;
        cmd_xwipe();  // nothing loaded: nothing said
        EXPECT_EQ(out.text(), "");
    }
    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    test::capture out;
    cmd_xwipe();
    EXPECT_NE(out.text().find("will be erased from memory"), std::string::npos);
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(ram_lock_depth(), depth);
}

}  // namespace
