// The memory arena: allocation from both ends by pointer bumps, release to marks, the lock
// stack and its tags, the "mxram" command and its reports. Nothing here frees piece by piece
// or asks the system for memory except for the arena's one block.
#include "interp/arena.h"
#include "interp/interp_rows.h"
#include "data/data_state.h"
#include "engine/engine_interp_state.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace zem {

static_assert(std::is_same_v<decltype(admit_typos), int32_t>, "admit_typos is a lock tag too");

uint64_t Minram = 16777216;
char* memseg = nullptr;
char* botram = nullptr;
char* topram = nullptr;
char* loseg = nullptr;
char* hiseg = nullptr;
char* minseg = nullptr;
char* maxeg = nullptr;
int32_t schtag = 0, consttag = 0, datonlytag = 0, cnamestag = 0, packtag = 0, datatag = 0,
        opttag = 0;

double ram_x_proportion = 0;
int autoset_ram = 1;
int allow_extra_sch_mem = 1;

// The block is mapped straight from the system, with one closed page after it: pages the run
// never touches cost nothing (in the sanitizer build a heap block of this size would have its
// whole shadow written at every start and again at exit), and a write past the arena's end
// stops the program there instead of landing in other data.
static char* mapped_block = nullptr;
static size_t mapped_bytes = 0;

static void* map_block(size_t n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (n > SIZE_MAX - 2 * page) return nullptr;
    const size_t bytes = (n + page - 1) / page * page + page;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The search's node sets fill tens of megabytes at thousands of taxa and are read in no
    // order a cache can follow: on huge pages their address translations stay cached.
    madvise(p, bytes, MADV_HUGEPAGE);
    mprotect(static_cast<char*>(p) + bytes - page, page, PROT_NONE);
    mapped_block = static_cast<char*>(p);
    mapped_bytes = bytes;
    return p;
}

// A block from the mapping above goes back to the system; one from a replaced source (the
// tests') to the heap.
static void release_block(char* p) {
    if (p && p == mapped_block) {
        munmap(p, mapped_bytes);
        mapped_block = nullptr;
        mapped_bytes = 0;
    } else {
        std::free(p);
    }
}

ram_block_source_fn ram_block_source = map_block;

// Entry 0 is the base: the arena's initial marks under a tag nobody else uses.
static ram_lock_rec lock_stack[RAM_MAX_LOCKS + 1];
static int32_t lock_depth = 0;
static ram_lock_rec* innermost_lock = &lock_stack[0];
static int32_t base_tag = 0;

static uint64_t round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }
static uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
static char* align_up(char* p) { return p ? p + (8 - addr(p) % 8) % 8 : p; }
static char* align_down(char* p) { return p ? p - addr(p) % 8 : p; }

// --- Failure -------------------------------------------------------------------------------

[[noreturn]] static void out_of_ram() {
    if (iamslave && !received_all_data) {
        print_strings("\nError receiving data from master: not enough RAM allocated");
        print_newline();
        slave_in_error = 1;
        interp_parallel_calls.set_return_text();
        init_base_input();
        interp_macro_calls.enable_macros_quietly();
        goto_last_return();
        read_name();
        interp_parallel_calls.slave_return();
    }
    error_printf("%s - out of ram (change \"hold\" and/or \"mxram\")", current_command);
}

[[noreturn]] static void too_much_ram() { error_exit("Cannot allocate that much RAM!"); }

// --- Allocation ----------------------------------------------------------------------------

uint64_t ram_test_cap = 0;
void (*ram_take_observer)(uint64_t in_use, uint64_t n) = nullptr;

uint64_t ram_free_bytes() {
    uint64_t free = static_cast<uint64_t>(hiseg - loseg);
    if (ram_test_cap == 0) return free;
    uint64_t used = static_cast<uint64_t>(ram_in_use());
    uint64_t left = used >= ram_test_cap ? 0 : (ram_test_cap - used) & ~uint64_t{7};
    return left < free ? left : free;
}
uint64_t ram_used_low() { return static_cast<uint64_t>(loseg - memseg); }
long long ram_in_use() { return (loseg - botram) + (topram - hiseg); }
char* ram_low_mark() { return loseg; }
char* ram_high_mark() { return hiseg; }

// Both marks are multiples of 8, so n fits exactly when its rounded size does.
static void take_check(uint64_t n) {
    if (ram_take_observer) ram_take_observer(static_cast<uint64_t>(ram_in_use()), n);
    if (n > ram_free_bytes()) out_of_ram();
}

static void note_peak() {
    long long used = ram_in_use();
    if (used > maxramused) maxramused = used;
}

void ram_require(uint64_t n) { take_check(n); }

void ram_out_of_ram() { out_of_ram(); }

void* ram_alloc_low(uint64_t n) {
    take_check(n);
    char* block = loseg;
    loseg += round8(n);
    note_peak();
    return block;
}

void* ram_alloc_high(uint64_t n) {
    take_check(n);
    hiseg -= round8(n);
    note_peak();
    return hiseg;
}

void* ram_alloc_low_zero(uint64_t n) {
    void* block = ram_alloc_low(n);
    if (n) std::memset(block, 0, round8(n));
    return block;
}

void* ram_alloc_low_ff(uint64_t n) {
    void* block = ram_alloc_low(n);
    if (n) std::memset(block, 0xFF, round8(n));
    return block;
}

void* ram_alloc_high_zero(uint64_t n) {
    void* block = ram_alloc_high(n);
    if (n) std::memset(block, 0, round8(n));
    return block;
}

void* alloc_or_fail(uint64_t n) {
    if (ram_free_bytes() < n) {
        restore_name_arrays();
        error_exit("Not enough RAM");
    }
    return ram_alloc_low(n);
}

// Sizes are worked out in 64 bits, so a table too large for a signed 32-bit size is refused
// rather than laid out over a wrapped size.
uint64_t ram_rows_block_size(int32_t rows, int32_t columns, int32_t cellsize) {
    if (rows < 0 || columns < 0 || cellsize < 0) too_much_ram();
    int64_t row = int64_t{columns} * cellsize;
    if (row > INT32_MAX) too_much_ram();
    int64_t block = row * rows;
    if (block > INT32_MAX) too_much_ram();
    return static_cast<uint64_t>(block);
}

static void lay_rows(void** table, char* cells, int32_t rows, uint64_t rowsize) {
    for (int32_t i = 0; i < rows; ++i) table[i] = cells + static_cast<uint64_t>(i) * rowsize;
}

static void** rows_low(int32_t rows, int32_t columns, int32_t cellsize, bool zero) {
    uint64_t block = ram_rows_block_size(rows, columns, cellsize);
    void** table = static_cast<void**>(ram_alloc_low(uint64_t(rows) * sizeof(void*)));
    char* cells = static_cast<char*>(zero ? ram_alloc_low_zero(block) : ram_alloc_low(block));
    lay_rows(table, cells, rows, uint64_t(columns) * uint64_t(cellsize));
    return table;
}

void** ram_alloc_rows(int32_t rows, int32_t columns, int32_t cellsize) {
    return rows_low(rows, columns, cellsize, false);
}

void** ram_rows_low_zero(int32_t rows, int32_t columns, int32_t cellsize) {
    return rows_low(rows, columns, cellsize, true);
}

void** ram_rows_high(int32_t rows, int32_t columns, int32_t cellsize) {
    uint64_t block = ram_rows_block_size(rows, columns, cellsize);
    void** table = static_cast<void**>(ram_alloc_high(uint64_t(rows) * sizeof(void*)));
    char* cells = static_cast<char*>(ram_alloc_high(block));
    lay_rows(table, cells, rows, uint64_t(columns) * uint64_t(cellsize));
    return table;
}

// --- Release -------------------------------------------------------------------------------

void ram_release_low(void* mark) {
    char* m = static_cast<char*>(mark);
    if (addr(m) < addr(minseg) || addr(m) > addr(loseg)) error_exit("Heap deallocation error");
    loseg = align_up(m);
}

void ram_release_high(void* mark) {
    char* m = static_cast<char*>(mark);
    if (addr(m) < addr(hiseg) || addr(m) > addr(maxeg)) error_exit("Heap deallocation error");
    hiseg = align_down(m);
}

void ram_reset_low() { loseg = minseg; }
void ram_reset_high() { hiseg = maxeg; }
void ram_reset_both() {
    loseg = minseg;
    hiseg = maxeg;
}

void ram_reset_marks() {
    ram_reset_both();
    interp_parallel_calls.restore_macro_ram();
}

// --- Locks ---------------------------------------------------------------------------------

void ram_lock(int32_t* tag) {
    if (lock_depth == RAM_MAX_LOCKS) error_exit("Too many ram locks");
    if (!tag) error_exit("Void lock tag");
    innermost_lock = &lock_stack[++lock_depth];
    *innermost_lock = {tag, loseg, hiseg};
    *tag = lock_depth;
    minseg = loseg;
    maxeg = hiseg;
}

// Pops entry k and every entry above it; only the tag of entry k is zeroed.
static void pop_lock(int32_t* tag) {
    int32_t k = tag ? *tag : 0;
    if (k < 1 || k > lock_depth || lock_stack[k].tag != tag) error_exit("Unlock error");
    *tag = 0;
    lock_depth = k - 1;
    innermost_lock = &lock_stack[lock_depth];
    loseg = minseg = innermost_lock->low;
    hiseg = maxeg = innermost_lock->high;
}

void ram_unlock_all() {
    for (int32_t k = lock_depth; k >= 1; --k)
        if (lock_stack[k].tag && *lock_stack[k].tag == k) *lock_stack[k].tag = 0;
    lock_depth = 0;
    innermost_lock = &lock_stack[0];
    loseg = minseg = innermost_lock->low;
    hiseg = maxeg = innermost_lock->high;
}

void ram_unlock(int32_t* tag) {
    if (!tag || *tag == 0) return;
    if (schtag && *tag >= schtag) interp_landmarks_calls.lmthreads_stop();
    pop_lock(tag);
}

void ram_unlock_checked(int32_t* tag) { pop_lock(tag); }

int32_t ram_unlock_search() {
    if (schtag) {
        interp_landmarks_calls.lmthreads_stop();
        pop_lock(&schtag);
    }
    if (opttag) pop_lock(&opttag);
    uint64_t q = static_cast<uint64_t>(maxeg - memseg) / 100;
    int32_t q32 = static_cast<int32_t>(q);
    if (q32 == 0) return 100;
    return static_cast<int32_t>(loseg - memseg) / q32;
}

static const ram_lock_rec& lock_entry(int32_t entry) {
    return lock_stack[entry >= 0 && entry <= RAM_MAX_LOCKS ? entry : 0];
}

char* ram_lock_low_mark(int32_t entry) { return lock_entry(entry).low; }

uint64_t ram_lock_offset(int32_t entry) {
    return static_cast<uint64_t>(lock_entry(entry).low - lock_stack[0].low);
}

int32_t ram_lock_depth() { return lock_depth; }

uint64_t ram_free_without_lock(const int32_t* tag) {
    if (!ram_tag_holds_lock(tag)) return ram_free_bytes();
    const ram_lock_rec& below = lock_stack[*tag - 1];
    uint64_t free = static_cast<uint64_t>(below.high - below.low);
    if (ram_test_cap == 0) return free;
    uint64_t used = static_cast<uint64_t>((below.low - botram) + (topram - below.high));
    uint64_t left = used >= ram_test_cap ? 0 : (ram_test_cap - used) & ~uint64_t{7};
    return left < free ? left : free;
}

int ram_tag_holds_lock(const int32_t* tag) {
    return tag && *tag >= 1 && *tag <= lock_depth && lock_stack[*tag].tag == tag;
}

// --- The arena as a whole ------------------------------------------------------------------

static void set_up_block(char* block, uint64_t size) {
    memseg = botram = block;
    topram = block && size > 16 ? block + (size - 16) : block;
    loseg = minseg = align_up(block);
    hiseg = maxeg = align_down(topram);
    if (addr(hiseg) < addr(loseg)) hiseg = maxeg = loseg;
    lock_depth = 0;
    lock_stack[0] = {&base_tag, loseg, hiseg};
    innermost_lock = &lock_stack[0];
}

// The block goes back when the process ends normally (after every exit handler the run set
// up): the sanitizer build's leak checker would otherwise read the whole arena, megabytes of
// plain data, at every exit.
static struct arena_release_at_exit {
    ~arena_release_at_exit() {
        release_block(memseg);
        set_up_block(nullptr, 0);
    }
} arena_release;

// The tags are left alone: whoever replaces the arena resets those of locks now gone.
void ram_arena_alloc() {
    if (memseg) {
        release_block(memseg);
        set_up_block(nullptr, 0);
    }
    uint64_t size = Minram;
    void* block = ram_block_source(static_cast<size_t>(size));
    bool halved = false;
    while (!block && size > 100) {
        size /= 2;
        Minram = size;
        halved = true;
        block = ram_block_source(static_cast<size_t>(size));
    }
    set_up_block(static_cast<char*>(block), block ? size : 0);
    if (!block || (halved && size <= 100)) {
        print_strings("Allocation failure: not enough RAM available,\ncan't recover from error");
        print_newline();
        error_exit();
    }
    if (halved) {
        print_strings("Allocation failure: not enough RAM available,\nallocated only ");
        print_mbytes(static_cast<long long>(ram_free_bytes()));
        print_newline();
        error_exit();
    }
}

void ram_arena_resize(uint64_t size) {
    Minram = size;
    release_block(memseg);
    memseg = nullptr;
    // The edit-cost table lived in the block just released.
    cellcost = nullptr;
    cellcost_size = 0;
    set_up_block(nullptr, 0);
    ram_arena_alloc();
    if (admit_typos) {
        alloc_edit_costs(26, 26);
        ram_lock(&admit_typos);
    }
}

void ram_size_mbytes(int32_t* mbytes) {
    *mbytes = static_cast<int32_t>(Minram > 16 ? (Minram - 16) / 1000000 : 0);
}

// The one byte taken and given back restarts the peak at the bytes in use plus 8.
void ram_restart_peak() {
    maxramused = maxram_so_far = 0;
    char* mark = ram_low_mark();
    ram_alloc_low(1);
    ram_release_low(mark);
}

// --- Reports and "mxram" -------------------------------------------------------------------

static void print_size(long long bytes) { print_mbytes(bytes); }

static char* low_of(int32_t tag) { return lock_entry(tag).low; }

static void usage_line(long long bytes, const char* what) {
    print_strings("    ");
    print_size(bytes);
    print_strings(what);
}

void ram_usage_report() {
    print_strings("  ");
    print_size(hiseg - loseg);
    print_strings(" unused");
    print_newline();
    print_strings("  ");
    print_size(loseg - memseg);
    print_strings(" in use:");
    print_newline();
    if (!datatag) return;
    usage_line(low_of(datonlytag) - memseg, " for data matrix (");
    print_formatted("%i chars., %i taxa)", nc, nt);
    print_newline();
    usage_line(low_of(datatag) - low_of(datonlytag), " for ");
    print_formatted("%i trees", maxtrees);
    if (have_vault) print_formatted(" (plus vault of %i trees)", max_vault_trees);
    print_newline();
    int32_t below_search = consttag ? consttag : cnamestag ? cnamestag : datatag;
    if (opttag) {
        usage_line(low_of(opttag) - low_of(below_search), " for tree optimization");
        if (is_packed_for_xlik) print_strings(" and ML calculations");
        print_newline();
    }
    if (schtag) {
        usage_line(low_of(schtag) - low_of(below_search), " for tree searches");
        print_newline();
    }
    if (consttag) {
        usage_line(low_of(consttag) - low_of(cnamestag ? cnamestag : datatag),
                   " for constraint definitions");
        print_newline();
    }
    if (cnamestag) {
        usage_line(low_of(cnamestag) - low_of(datatag), " for character names");
        print_newline();
    }
}

void ram_size_report() {
    print_strings("ZEM - max. ram = ");
    print_size(maxeg - memseg);
    print_newline();
    if (datatag) {
        ram_usage_report();
        return;
    }
    print_strings("No ram used yet");
    print_newline();
}

// A new arena of N megabytes; loaded data are discarded first.
static void new_arena(double megabytes) {
    if (datatag) {
        warn_user("Re-setting RAM will discard current data (and trees)");
        reject_in_slave();
        parallel_hooks.close_parallel_mode();
        ram_unlock(&datatag);
        ram_unlock(&datonlytag);
        schtag = ccodetag = cnamestag = consttag = opttag = 0;
        trees_in_mem = nblocks = 0;
        blockname = charnames = nullptr;
        statenames = nullptr;
    }
    data_hooks.forget_data_labels();  // their rows go with the old arena
    double bytes = megabytes * 1e6 + 16;
    ram_arena_resize(bytes >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(bytes));
    ram_size_report();
}

// mxram N          a new arena of N megabytes (data are discarded)
// mxram *P         data sets allocate P times their expected memory (1: as expected)
// mxram [ or ]     grow the arena when reading a data set, or never
// mxram + or -     searches warn below 5% spare memory, or not
// mxram            the size and usage report
void cmd_mxram() {
    double megabytes = read_float_arg();
    if (megabytes >= 0) {
        new_arena(megabytes);
        return;
    }
    int c = peek_nonblank();
    switch (c) {
    case '*': {
        gtch();
        double proportion = std::isdigit(peek_nonblank()) ? read_float_arg() : 0;
        if (proportion == 0) error_exit("Specify proportion of expected RAM (can't be zero!)");
        ram_x_proportion = proportion == 1 ? 0 : proportion;
        break;
    }
    case '[':
    case ']':
        gtch();
        autoset_ram = c == '[';
        print_strings(autoset_ram ? "If needed, " : "Never ",
                      "increasing memory when reading a dataset\n");
        break;
    case '+':
    case '-':
        gtch();
        allow_extra_sch_mem = c == '+';
        print_strings(allow_extra_sch_mem ? "Minimum extra memory for searches is 5%"
                                          : "No extra memory for searches");
        print_newline();
        break;
    default:
        ram_size_report();
    }
}

}  // namespace zem
