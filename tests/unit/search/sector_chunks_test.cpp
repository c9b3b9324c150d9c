// The division of a tree into chunks: the refusals and the accepted limit of the chunk count
// and target size, the size bounds (even and randomized, cut to half the taxa), the choice of
// chunk roots (the free node nearest the target, ties to the lower number, or the first in a
// given order), every chunk below the upper bound, an unreduced first fill, the root chunk dropped at
// 5 and kept at 6, and the count of exclusive sectors against the chunks below half the taxa.
#include "engine/packed_score_support.h"
#include "interp/startup.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/mult_support.h"
#include "trees/treebuf.h"
#include <cstdlib>

using namespace zem;

namespace {

class SectorChunks : public test::PackedScoreBase {
protected:
    void TearDown() override {
        xss_addroot = 0;
        serial_xss_use_even_sizes = 0;
        xss_use_even_sizes = 0;
        PackedScoreBase::TearDown();
    }
    // The data read and one tree in memory, packed into the working tree.
    void tree_of(const std::string& data_commands) {
        test::run_searches(data_commands + " rseed 2; mult=replications 1 hold 1;");
        ASSERT_GT(trees_in_mem, 0);
        ASSERT_EQ(pack_for_search(), "");
        test::tree_vec p = packed(test::tree_vec(mem_tree[0], mem_tree[0] + nodz));
        for (int i = 0; i < hinod; ++i) anx[i] = p[static_cast<size_t>(i)];
        chunk_terminal_counts();
    }
};

TEST_F(SectorChunks, RefusesTooFewTooManyAndTooSmallChunks) {
    struct refusal {
        const char* data;
        const char* inactive;  // taxa made inactive first
        int chunks;
        const char* message;   // "" accepted
    };
    const refusal cases[] = {
        {"asher_nonadditive", "", 1, "Tree must be divided in at least 2 chunks"},
        {"asher_nonadditive", "", 65, "Can't divide in more than 64 parts"},
        // 19 active taxa in 2 chunks: t = 9.
        {"asher_nonadditive", "19 20 21 22", 2,
         "Can't divide tree in chunks of less than 10 nodes"},
        {"zilla_nonadditive", "", 7, "Can't divide tree in chunks of less than 10 nodes"},
        {"zilla_nonadditive", "", 6, ""},  // t = 10
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.chunks);
        ASSERT_EQ(read_oracle(c.data), "");
        test::run_searches(std::string("rseed 1; mult=replications 1 hold 1;") +
                           (*c.inactive ? std::string(" taxcode - ") + c.inactive + ";" : ""));
        int count = -1;
        const std::string message = failure([&] { count = divide_tree_in_chunks(0, c.chunks, 0); });
        if (*c.message) {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
            EXPECT_GE(count, 0);
        }
    }
}

TEST_F(SectorChunks, SizeBoundsAreCutToHalfTheTaxa) {
    const int kept = ntax;
    int max = 0, min = 0;
    ntax = 100;
    chunk_size_bounds(chunk_variant::exclusive, 10, true, &max, &min);
    EXPECT_EQ(max, 11);
    EXPECT_EQ(min, 9);
    ntax = 20;
    chunk_size_bounds(chunk_variant::exclusive, 10, true, &max, &min);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(min, 9);
    // Randomized: a small target takes min at 8/10 of max; a larger one ends with the bounds
    // at least 10 apart before the cut.
    ntax = 1000;
    for (chunk_variant v :
         {chunk_variant::exclusive, chunk_variant::serial_xss, chunk_variant::fixed_pinion}) {
        for (int seed = 1; seed < 40; ++seed) {
            std::srand(static_cast<unsigned>(seed));
            chunk_size_bounds(v, 12, false, &max, &min);
            if (max <= 20) {
                EXPECT_EQ(min, max * 8 / 10);
            }
            chunk_size_bounds(v, 60, false, &max, &min);
            EXPECT_GE(max - min, 10);
            EXPECT_GE(max, 60);
        }
    }
    // Even sizes are never used by the fixed pinion.
    std::srand(3);
    chunk_size_bounds(chunk_variant::fixed_pinion, 100, true, &max, &min);
    EXPECT_GE(max, 105);
    ntax = kept;
}

TEST_F(SectorChunks, ChunksEndBelowMaxAndTakeTheNearestFreeRoot) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    tree_of("");
    const int t = 10;
    // The first root: the lowest-numbered internal node nearest the target.
    int expected = 0, best = 100000000;
    for (int v = ntax; v < hinod; ++v)
        if (std::abs(ladd[v] - t) < best) {
            best = std::abs(ladd[v] - t);
            expected = v;
        }
    chunk_division d;
    std::srand(7);
    divide_chunks(nodzx64bits, d, 5, t, 11, 9, 90, false, nullptr, 0);
    ASSERT_EQ(d.count, 5);
    EXPECT_EQ(d.root[0], expected);
    for (int c = 0; c < d.count; ++c) {
        SCOPED_TRACE(c);
        const uint64_t b = uint64_t(1) << c;
        EXPECT_TRUE(nodzx64bits[d.root[c]] & b);
        int leaves = 0;
        const int len = list_chunk_as_sector(nodzx64bits, c, d.root[c], &leaves);
        EXPECT_GE(len, 3);
        EXPECT_EQ(deslist[d.root[c]], 2);
        EXPECT_LT(d.size[c], 11) << "every chunk ends below max";
    }
    // A given order: the root is the first nearest node met from the order's last entry.
    std::vector<int32_t> order;
    for (int v = ntax; v < hinod; ++v) order.push_back(v - ntax);
    int from_end = 0;
    best = 100000000;
    for (size_t j = order.size(); j-- > 0;) {
        const int v = order[j] + ntax;
        if (std::abs(ladd[v] - t) < best) {
            best = std::abs(ladd[v] - t);
            from_end = v;
        }
    }
    divide_chunks(nodzx64bits, d, 1, t, 11, 9, 90, false, order.data(),
                  static_cast<int>(order.size()));
    EXPECT_EQ(d.root[0], from_end);
}

TEST_F(SectorChunks, AFirstFillBelowMaxIsNotReduced) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    tree_of("");
    chunk_division d;
    divide_chunks(nodzx64bits, d, 1, 8, 30, 25, 90, false, nullptr, 0);
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.size[0], ladd[d.root[0]] + 1);
}

TEST_F(SectorChunks, TheRootChunkIsDroppedAtFiveAndKeptAtSix) {
    for (int taxa : {5, 6}) {
        SCOPED_TRACE(taxa);
        std::string data = "xread 4 " + std::to_string(taxa) + "\n";
        const char* rows[] = {"0000", "0011", "0110", "1100", "1111", "1010"};
        for (int i = 0; i < taxa; ++i)
            data += "t" + std::to_string(i) + " " + rows[i] + "\n";
        data += ";";
        test::run_searches(data);
        tree_of("");
        chunk_division d;
        divide_chunks(nodzx64bits, d, 0, 10, 100, 90, 90, true, nullptr, 0);
        EXPECT_EQ(d.count, taxa == 5 ? 0 : 1);
        bool any = false;
        for (int v = 0; v < hinod; ++v) any = any || nodzx64bits[v] != 0;
        EXPECT_EQ(any, taxa == 6) << "a dropped root chunk leaves no bit";
    }
}

TEST_F(SectorChunks, ThePinionMasksHoldThirtyTwoChunksAndTheRootChunkTheLastBit) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    tree_of("");
    chunk_division d;
    divide_chunks(reinterpret_cast<uint32_t*>(nodzx32bits), d, 32, 2, 3, 2, 75, false, nullptr, 0);
    EXPECT_EQ(d.count, 32);
    // 63 chunks and the root chunk use the 64 bits of the exclusive masks, never beyond.
    std::srand(1);
    divide_chunks(nodzx64bits, d, 63, 1, 2, 1, 90, true, nullptr, 0);
    EXPECT_LE(d.count, 64);
    EXPECT_GE(d.count, 63);
}

TEST_F(SectorChunks, TheCountIsTheChunksBelowHalfTheTaxaAndRepeatsWithTheSeed) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    test::run_searches("rseed 4; mult=replications 1 hold 1;");
    for (int even : {0, 1}) {
        SCOPED_TRACE(even);
        serial_xss_use_even_sizes = even;
        ranseed = 11;
        const int a = divide_tree_in_chunks(0, 4, 0);
        ranseed = 11;
        const int b = divide_tree_in_chunks(0, 4, 0);
        EXPECT_EQ(a, b);
        EXPECT_GE(a, 1);
        EXPECT_LE(a, 4);
        EXPECT_EQ(xss_use_even_sizes, even);
    }
}

}  // namespace
