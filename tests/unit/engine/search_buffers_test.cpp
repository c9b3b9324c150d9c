// Sizes fixed by the search buffers. Plan: the node-cluster count for the cluster size and the
// taxa, inside and outside sector recursion; the private sector buffer's size from the free
// and used memory, in 64 bits, with no buffer when the reserve exceeds the free memory.
#include "engine/packed.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

TEST(PackSizes, NodeClusterCounts) {
    struct row {
        int size, taxa, recursion, want, want_size;
    } rows[] = {
        {15, 100, 0, 28, 15},                  // d = 8, m = 24
        {30, 40, 0, 15, 30},                   // 3 + 75% + 3 = 8, raised to 15
        {15, 10, 0, 15, 10},                   // the size falls to the taxa
        {15, 100, 1, 199 / 3 + 199 / 15, 10},  // recursion: 100/15 = 6, raised to 10
        {15, 400, 0, 799 / 8 + 799 / 8 / 5, 15},
    };
    for (const row& r : rows) {
        int size = r.size;
        EXPECT_EQ(cluster_count(size, r.taxa, 2 * r.taxa - 1, r.recursion), r.want) << r.taxa;
        EXPECT_EQ(size, r.want_size);
    }
}

TEST(PackSizes, PrivateSectorBufferSize) {
    // 19 taxa: n = 9, no buffer.
    EXPECT_EQ(sector_buffer_records(1u << 30, 1000, 19, 10), 0);
    // Plenty of room: half the taxa.
    EXPECT_EQ(sector_buffer_records(1u << 30, 1000, 100, 10), 50);
    // 5% of the used memory above the free memory: no buffer, never a wrapped limit.
    EXPECT_EQ(sector_buffer_records(1000, 100000, 100, 10), 0);
    // Free memory beyond 32 bits is counted in full.
    EXPECT_EQ(sector_buffer_records(uint64_t{1} << 33, 1000, 4000, 150000), 1600);
    // Shrinks by a fifth until it fits.
    uint64_t fit = sector_buffer_bytes(40, 10) + 1;
    EXPECT_EQ(sector_buffer_records(fit, 0, 100, 10), 40);
}

}  // namespace
