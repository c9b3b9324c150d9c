// The memory arena: one block taken once from the system and used from both ends, with a
// stack of up to 50 locks that keeps lasting data between commands. Nothing is freed piece by
// piece. Only trivially copyable data live here: nothing in the arena is ever destroyed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zem {

extern uint64_t Minram;  // bytes asked of the system for the block
extern char* memseg;     // the block as the system gave it
extern char* botram;     // the same start: base of the in-use count
extern char* topram;     // start + size - 16 (the top 16 bytes are never used)
extern char* loseg;      // low mark: first free byte of the low end (multiple of 8)
extern char* hiseg;      // high mark: first byte in use at the high end (multiple of 8)
extern char* minseg;     // low floor: the low mark saved by the innermost lock
extern char* maxeg;      // high floor: the high mark saved by the innermost lock

// Lock tags: each holds the depth (1 to 50) of the lock it pushed, 0 when unlocked. Popping a
// lock zeroes only its own tag; tags of locks discarded above it keep their stale depths.
// admit_typos (interp/names.h) is also a lock tag while no data are loaded.
extern int32_t schtag, consttag, datonlytag, cnamestag, packtag, datatag, opttag;

// Settings of "mxram".
extern double ram_x_proportion;  // factor of the expected memory of a data set; 0 none
extern int autoset_ram;          // grow the arena when a data set needs it
extern int allow_extra_sch_mem;  // searches warn below 5% spare memory

constexpr int RAM_MAX_LOCKS = 50;

struct ram_lock_rec {
    int32_t* tag;
    char* low;
    char* high;
};

// Where the arena's block comes from; tests replace it to see the halving.
using ram_block_source_fn = void* (*)(size_t);
extern ram_block_source_fn ram_block_source;

// Allocation: every block is n rounded up to 8 bytes and starts on a multiple of 8. A
// shortage ends the command with "<command> - out of ram ...".
void* ram_alloc_low(uint64_t n);
void* ram_alloc_high(uint64_t n);
void* ram_alloc_low_zero(uint64_t n);
void* ram_alloc_low_ff(uint64_t n);
void* ram_alloc_high_zero(uint64_t n);
void* alloc_or_fail(uint64_t n);  // "Not enough RAM" instead of the out-of-ram message
// Ends the command with the out-of-ram message when n bytes would not fit; takes nothing.
void ram_require(uint64_t n);
// Ends the command with the out-of-ram message.
[[noreturn]] void ram_out_of_ram();

// Row tables: a table of `rows` row addresses and one block of rows x columns x cellsize
// bytes, row i at i x columns x cellsize into the block. Row and block sizes must fit a
// signed 32-bit integer ("Cannot allocate that much RAM!").
void** ram_alloc_rows(int32_t rows, int32_t columns, int32_t cellsize);
void** ram_rows_low_zero(int32_t rows, int32_t columns, int32_t cellsize);
void** ram_rows_high(int32_t rows, int32_t columns, int32_t cellsize);
// The block size of a row table, after the checks above (ends the command when too big).
uint64_t ram_rows_block_size(int32_t rows, int32_t columns, int32_t cellsize);

// Marks and release.
char* ram_low_mark();
char* ram_high_mark();
uint64_t ram_free_bytes();
// For tests of the out-of-ram paths: a cap on the bytes in use (0: none), which
// ram_free_bytes and so every allocation honour, and a routine told of each allocation asked
// for (the bytes in use before it, and its size).
extern uint64_t ram_test_cap;
extern void (*ram_take_observer)(uint64_t in_use, uint64_t n);
uint64_t ram_used_low();
long long ram_in_use();
void ram_release_low(void* mark);
// The arena's low end as it stands now, given back when the scope ends, by an error too.
struct ram_low_scope {
    char* mark = ram_low_mark();
    ram_low_scope() = default;
    ram_low_scope(const ram_low_scope&) = delete;
    ram_low_scope& operator=(const ram_low_scope&) = delete;
    ~ram_low_scope() { ram_release_low(mark); }
};
void ram_release_high(void* mark);
void ram_reset_low();
void ram_reset_high();
void ram_reset_both();
void ram_reset_marks();  // both ends to the floors, and the macro memory of a block back

// Locks.
void ram_lock(int32_t* tag);
void ram_unlock(int32_t* tag);          // nothing when the tag holds 0
// Pops every lock (their tags zeroed) and puts both marks at the block's ends.
void ram_unlock_all();
void ram_unlock_checked(int32_t* tag);  // a tag holding 0 is an error; threads not stopped
int32_t ram_unlock_search();            // pops schtag and opttag; per cent of the arena in use
char* ram_lock_low_mark(int32_t entry);
uint64_t ram_lock_offset(int32_t entry);
int32_t ram_lock_depth();
// The bytes that would be free once the lock of tag, and every lock above it, were popped (the
// bytes free now when tag holds no lock): the room of what is to replace the data locked there.
uint64_t ram_free_without_lock(const int32_t* tag);
// 1 when the tag holds the depth of a lock it pushed (a switch may reuse a tag's word).
int ram_tag_holds_lock(const int32_t* tag);

// The arena as a whole.
void ram_arena_alloc();
void ram_arena_resize(uint64_t size);
void ram_size_mbytes(int32_t* mbytes);
void ram_restart_peak();
void ram_size_report();
void ram_usage_report();
void cmd_mxram();

// Typed forms. Counts are of elements; a count whose size overflows 64 bits is a shortage.
template <class T> constexpr void ram_check_type() {
    static_assert(std::is_trivially_copyable_v<T>, "only trivially copyable data in the arena");
    static_assert(alignof(T) <= 8, "arena blocks are aligned to 8 bytes");
}
inline uint64_t ram_array_bytes(uint64_t count, uint64_t size) {
    return count > UINT64_MAX / size ? UINT64_MAX : count * size;
}
template <class T> T* ram_low_array(uint64_t count) {
    ram_check_type<T>();
    return static_cast<T*>(ram_alloc_low(ram_array_bytes(count, sizeof(T))));
}
template <class T> T* ram_low_array_zero(uint64_t count) {
    ram_check_type<T>();
    return static_cast<T*>(ram_alloc_low_zero(ram_array_bytes(count, sizeof(T))));
}
template <class T> T* ram_low_array_ff(uint64_t count) {
    ram_check_type<T>();
    return static_cast<T*>(ram_alloc_low_ff(ram_array_bytes(count, sizeof(T))));
}
template <class T> T* ram_high_array(uint64_t count) {
    ram_check_type<T>();
    return static_cast<T*>(ram_alloc_high(ram_array_bytes(count, sizeof(T))));
}
template <class T> T* ram_high_array_zero(uint64_t count) {
    ram_check_type<T>();
    return static_cast<T*>(ram_alloc_high_zero(ram_array_bytes(count, sizeof(T))));
}

// Typed row tables, laid out as ram_alloc_rows (low end, then zero-filled) and ram_rows_high.
template <class T> T** ram_rows_of(int32_t rows, int32_t columns, bool zero = false) {
    ram_check_type<T>();
    uint64_t block = ram_rows_block_size(rows, columns, static_cast<int32_t>(sizeof(T)));
    T** table = ram_low_array<T*>(static_cast<uint64_t>(rows));
    T* cells = static_cast<T*>(zero ? ram_alloc_low_zero(block) : ram_alloc_low(block));
    for (int32_t i = 0; i < rows; ++i) table[i] = cells + static_cast<uint64_t>(i) * columns;
    return table;
}
template <class T> T** ram_rows_high_of(int32_t rows, int32_t columns) {
    ram_check_type<T>();
    uint64_t block = ram_rows_block_size(rows, columns, static_cast<int32_t>(sizeof(T)));
    T** table = ram_high_array<T*>(static_cast<uint64_t>(rows));
    T* cells = static_cast<T*>(ram_alloc_high(block));
    for (int32_t i = 0; i < rows; ++i) table[i] = cells + static_cast<uint64_t>(i) * columns;
    return table;
}

}  // namespace zem
