// Growing the last block or row table of an arena end in place, contents kept. The caller
// keeps the rule that the block or table was the last thing taken from that end.
#include "trees/arena_tables.h"
#include "interp/arena.h"
#include <cstring>

namespace zem {

// Blocks are rounded up to 8 bytes, so what the block needs beyond the low mark is measured
// from the mark rather than from its old count.
void* grow_last_block(void* block, int64_t old_count, int64_t new_count, int64_t item_size) {
    if (new_count <= old_count) return block;
    int64_t have = ram_low_mark() - static_cast<char*>(block);
    int64_t need = new_count * item_size - have;
    if (need > 0) ram_alloc_low(static_cast<uint64_t>(need));
    return block;
}

void* grow_last_high_block(void* block, int64_t old_count, int64_t new_count, int64_t item_size) {
    if (new_count <= old_count) return block;
    char* start = static_cast<char*>(
        ram_alloc_high(static_cast<uint64_t>((new_count - old_count) * item_size)));
    std::memmove(start, block, static_cast<size_t>(old_count * item_size));
    return start;
}

// The pointer table and the data block are taken again at the same start; rows are moved
// before the new row addresses are written, since a longer pointer table covers the head of
// the old data block.
void grow_table(void** table, int32_t old_rows, int32_t new_rows, int32_t columns,
                int32_t item_size) {
    if (old_rows == new_rows) return;
    uint64_t block = ram_rows_block_size(new_rows, columns, item_size);
    uint64_t row = static_cast<uint64_t>(columns) * static_cast<uint64_t>(item_size);
    char* old_cells = reinterpret_cast<char*>(table + old_rows);
    ram_release_low(table);
    ram_alloc_low(static_cast<uint64_t>(new_rows) * sizeof(void*));
    char* cells = static_cast<char*>(ram_alloc_low(block));
    int32_t moved = new_rows < old_rows ? new_rows : old_rows;
    std::memmove(cells, old_cells, moved * row);
    for (int32_t i = 0; i < new_rows; ++i) table[i] = cells + i * row;
}

// Every row's new place lies at or after its old one: rows go from the last to the first.
void grow_row_table(void** table, int32_t rows, int32_t old_columns, int32_t new_columns,
                    int32_t item_size) {
    if (new_columns <= old_columns) return;
    uint64_t block = ram_rows_block_size(rows, new_columns, item_size);
    uint64_t old_row = static_cast<uint64_t>(old_columns) * static_cast<uint64_t>(item_size);
    uint64_t new_row = static_cast<uint64_t>(new_columns) * static_cast<uint64_t>(item_size);
    ram_release_low(table);
    ram_alloc_low(static_cast<uint64_t>(rows) * sizeof(void*));
    char* cells = static_cast<char*>(ram_alloc_low(block));
    for (int32_t i = rows - 1; i >= 0; --i)
        std::memmove(cells + i * new_row, cells + i * old_row, old_row);
    for (int32_t i = 0; i < rows; ++i) table[i] = cells + i * new_row;
}

}  // namespace zem
