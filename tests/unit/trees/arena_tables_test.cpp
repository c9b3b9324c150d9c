// Growing arena tables in place: row tables grown, shrunk and widened with their contents
// kept, the last low and high blocks extended, and calls that must change nothing.
#include "trees/arena_tables.h"
#include "interp/arena.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace zem;

namespace {

// Each cell holds 100 * row + column, so cell (2, 3) is 203 and a value that ends up in the wrong
// row or column after a move shows at once.
int32_t** filled_table(int rows, int columns) {
    int32_t** table = ram_rows_of<int32_t>(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) table[r][c] = 100 * r + c;
    return table;
}

// The width is the distance between row starts, counted in elements. It may exceed the columns
// checked, since cells added by widening have no expected value.
void expect_rows(int32_t** table, int rows, int columns, int width) {
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(table[r], table[0] + r * width) << "row " << r;
        for (int c = 0; c < columns; ++c) EXPECT_EQ(table[r][c], 100 * r + c) << r << "," << c;
    }
}

// Each test allocates from the shared arena, so both marks are taken first and released
// afterwards, even when an expectation failed.
class ArenaTables : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        low_ = ram_low_mark();
        high_ = ram_high_mark();
    }
    void TearDown() override {
        ram_release_low(low_);
        ram_release_high(high_);
    }
    char* low_;
    char* high_;
};

}  // namespace

TEST_F(ArenaTables, RowsGrownAndShrunkInPlace) {
    int32_t** table = filled_table(3, 4);
    void** raw = reinterpret_cast<void**>(table);
    // The cells follow the row pointers directly, so two more pointers push the existing cells up
    // as well. With 8-byte pointers the table goes from 24 + 48 to 40 + 80 bytes.
    grow_table(raw, 3, 5, 4, 4);
    expect_rows(table, 3, 4, 4);
    EXPECT_EQ(ram_low_mark(), reinterpret_cast<char*>(table + 5) + 5 * 4 * 4);
    for (int c = 0; c < 4; ++c) table[4][c] = 7;
    grow_table(raw, 5, 2, 4, 4);
    expect_rows(table, 2, 4, 4);
    EXPECT_EQ(ram_low_mark(), reinterpret_cast<char*>(table + 2) + 2 * 4 * 4);
    char* mark = ram_low_mark();
    grow_table(raw, 2, 2, 4, 4);
    EXPECT_EQ(ram_low_mark(), mark);
    expect_rows(table, 2, 4, 4);
}

TEST_F(ArenaTables, RowsWidened) {
    int32_t** table = filled_table(3, 4);
    void** raw = reinterpret_cast<void**>(table);
    // Row 2 moves from cell 8 to cell 12, so the old contents have to be spread out without
    // overwriting each other.
    grow_row_table(raw, 3, 4, 6, 4);
    expect_rows(table, 3, 4, 6);
    EXPECT_EQ(ram_low_mark(), reinterpret_cast<char*>(table + 3) + 3 * 6 * 4);
    char* mark = ram_low_mark();
    grow_row_table(raw, 3, 6, 6, 4);
    grow_row_table(raw, 3, 6, 5, 4);
    EXPECT_EQ(ram_low_mark(), mark);
    expect_rows(table, 3, 4, 6);
}

TEST_F(ArenaTables, LastBlocksExtended) {
    // three ints take 16 bytes; growing to five needs only 8 more
    auto* block = static_cast<int32_t*>(ram_alloc_low(12));
    for (int i = 0; i < 3; ++i) block[i] = i + 1;
    EXPECT_EQ(grow_last_block(block, 3, 5, 4), block);
    EXPECT_EQ(ram_low_mark(), reinterpret_cast<char*>(block) + 24);
    // Asking for fewer elements keeps the block at 24 bytes, whereas grow_table gives memory back.
    EXPECT_EQ(grow_last_block(block, 5, 4, 4), block);
    EXPECT_EQ(ram_low_mark(), reinterpret_cast<char*>(block) + 24);
    EXPECT_EQ(block[2], 3);

    auto* high = static_cast<int32_t*>(ram_alloc_high(16));
    for (int i = 0; i < 4; ++i) high[i] = 10 + i;
    // High blocks extend downwards, so the start changes and the contents must move to it.
    auto* moved = static_cast<int32_t*>(grow_last_high_block(high, 4, 7, 4));
    EXPECT_EQ(reinterpret_cast<char*>(moved), ram_high_mark());
    // The old end stays fixed; at least 28 bytes must lie below it, with room for rounding.
    EXPECT_GE(reinterpret_cast<char*>(high) + 16 - reinterpret_cast<char*>(moved), 7 * 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(moved[i], 10 + i);
    EXPECT_EQ(grow_last_high_block(moved, 7, 7, 4), moved);
    EXPECT_EQ(ram_high_mark(), reinterpret_cast<char*>(moved));
}
