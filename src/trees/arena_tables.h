// Growing the last block or row table taken from an end of the arena, in place, keeping its
// contents. The caller guarantees that the block or table is the last thing taken from that
// end; nothing here checks it beyond what the arena refuses.
#pragma once
#include <cstdint>

namespace zem {

// The same block with room for new_count items (taken from the low end after it).
void* grow_last_block(void* block, int64_t old_count, int64_t new_count, int64_t item_size);
// The block's new start, its contents moved down, room for new_count items (high end).
void* grow_last_high_block(void* block, int64_t old_count, int64_t new_count, int64_t item_size);
// A row table of ram_alloc_rows re-laid in place for new_rows rows of the same width.
void grow_table(void** table, int32_t old_rows, int32_t new_rows, int32_t columns,
                int32_t item_size);
// A row table re-laid in place with rows new_columns wide (first old_columns kept).
void grow_row_table(void** table, int32_t rows, int32_t old_columns, int32_t new_columns,
                    int32_t item_size);

}  // namespace zem
