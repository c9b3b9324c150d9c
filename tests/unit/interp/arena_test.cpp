// The memory arena, through what no command shows: the 8-byte rounding and the fills, the two
// ends meeting, locks kept across commands and popped by their tags, the floors after an
// error (in a framed call and through the dispatcher), the 64-bit size checks of the row
// tables, the halving when the system refuses the block, and the usage report with data
// locks in place. Errors are caught in frames with background mode off, so they unwind
// instead of ending the process; what they print is read from the log.
#include "interp/arena.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "parallel/parallel.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// The text opens with "xmult" because SetUp makes that the current command; a test that changes
// current_command can't compare against this string.
const char* const out_of_ram_text = "xmult - out of ram (change \"hold\" and/or \"mxram\")";
// Kept so that SetUp and TearDown can undo a test that swaps in a source that refuses memory.
const ram_block_source_fn system_source = ram_block_source;

using test::screen_muted;

// Zeroes the tags but pops no lock entries. It therefore goes together with something that empties
// the lock stack, either a resize of the arena or the unlocking of the outermost tag.
void clear_tags() {
    schtag = consttag = datonlytag = cnamestag = packtag = datatag = opttag = 0;
    admit_typos = ccodetag = 0;
}

// Gives each test a new arena of 16 MiB with no locks and with errors that can be caught. The
// arena is global state, so TearDown puts it back even when a test has left it tiny or full.
class Arena : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        quiet();
        clear_tags();
        // The source must be back before the resize, or a refusing one left in place would halve
        // the request.
        ram_block_source = system_source;
        // The numbers in the tests below follow from this size: 16777216 bytes less 16 leaves
        // 16777200 usable.
        ram_arena_resize(16777216);
        current_command = "xmult";
        monitoring = 0;
    }
    void TearDown() override {
        clear_tags();
        ram_block_source = system_source;
        ram_arena_resize(16777216);
        // Undoes the setting made by quiet(), so background mode is on again once the fixture is
        // done.
        inbground = 1;
    }
    // Errors unwind to the frame only outside background mode; no bell, no key polls.
    static void quiet() {
        inbground = 0;
        breakable = 0;
        mybeep = 0;
        myecho = 0;
        warning = 0;
    }
    // Runs fn in a recovery frame: "" when it returned, else what the error printed.
    template <class F> static std::string error_of(F fn) {
        screen_muted muted;
        test::capture out;
        quiet();
        // framed_call takes a plain function and one pointer, so a lambda without captures is
        // passed and the real callable travels through the pointer. The result is 0 when an error
        // cut the call short.
        int finished = framed_call([](void* p) { (*static_cast<F*>(p))(); }, &fn);
        std::string text = out.text();
        // An error that printed nothing becomes "(no text)", so that "" can only mean a normal
        // return. Tests that compare with "" rely on this.
        return finished ? "" : text.empty() ? "(no text)" : text;
    }
    // Looks for the message anywhere in the text, as more may be printed around it.
    static void expect_error(const std::string& text, const char* message) {
        EXPECT_NE(text.find(message), std::string::npos) << "got: " << text;
    }
};

TEST_F(Arena, AFreshArenaSpansTheBlockLessItsTopSixteenBytes) {
    EXPECT_EQ(Minram, 16777216u);
    EXPECT_EQ(botram, memseg);
    // The topmost 16 bytes are held back, so an arena asked for with n bytes offers n - 16.
    EXPECT_EQ(topram, memseg + 16777216 - 16);
    EXPECT_EQ(loseg, minseg);
    EXPECT_EQ(hiseg, maxeg);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loseg) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hiseg) % 8, 0u);
    EXPECT_EQ(ram_free_bytes(), static_cast<uint64_t>(hiseg - loseg));
    EXPECT_EQ(ram_lock_depth(), 0);
    int32_t mbytes = -1;
    ram_size_mbytes(&mbytes);
    // The size is in millions of bytes, rounded down: 16777216 gives 16.
    EXPECT_EQ(mbytes, 16);
}

// Sizes go up to the next multiple of 8, so 13 takes 16 and 0 takes nothing. Both marks thus stay
// aligned whatever sizes are mixed.
TEST_F(Arena, EveryBlockIsRoundedUpToEightBytes) {
    struct Case {
        uint64_t asked, taken;
    } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {13, 16}, {4096, 4096}};
    for (const auto& c : cases) {
        char* low = loseg;
        EXPECT_EQ(ram_alloc_low(c.asked), low) << c.asked;
        EXPECT_EQ(static_cast<uint64_t>(loseg - low), c.taken) << c.asked;
        char* high = hiseg;
        char* block = static_cast<char*>(ram_alloc_high(c.asked));
        // The upper end grows downward, so the block starts at the new mark, while a low block
        // starts at the old one.
        EXPECT_EQ(block, hiseg) << c.asked;
        EXPECT_EQ(static_cast<uint64_t>(high - hiseg), c.taken) << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(loseg) % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hiseg) % 8, 0u);
    }
    char* low = loseg;
    EXPECT_EQ(static_cast<char*>(static_cast<void*>(ram_low_array<int32_t>(3))), low);
    // Three cells of 4 bytes make 12, rounded up to 16.
    EXPECT_EQ(loseg - low, 16);
}

TEST_F(Arena, FillsCoverTheWholeRoundedBlock) {
    // Dirties the memory first; otherwise bytes that happened to be zero already would pass for a
    // fill.
    std::memset(loseg, 0xAB, 32);
    unsigned char* z = static_cast<unsigned char*>(ram_alloc_low_zero(5));
    unsigned char* f = static_cast<unsigned char*>(ram_alloc_low_ff(3));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(z[i], 0) << i;
        EXPECT_EQ(f[i], 0xFF) << i;
    }
    EXPECT_EQ(z[8], 0xFF);  // the 0xFF block follows straight on
    // The upper 8 of these bytes become the block, and the lower 8 stay as a guard that the fill
    // must not reach.
    std::memset(hiseg - 16, 0xAB, 16);
    unsigned char* h = static_cast<unsigned char*>(ram_alloc_high_zero(1));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], 0) << i;
    EXPECT_EQ(h[-1], 0xAB);
}

TEST_F(Arena, TheTwoEndsMeetAndAShortageNamesTheCommand) {
    ram_alloc_low(1000);
    ram_alloc_high(2000);
    char* low = loseg;
    char* high = hiseg;
    // The marks are aligned, so room is a multiple of 8 and is the largest request that can
    // succeed; one byte more must fail at either end.
    uint64_t room = ram_free_bytes();
    expect_error(error_of([=] { ram_alloc_low(room + 1); }), out_of_ram_text);
    expect_error(error_of([=] { ram_alloc_high(room + 1); }), out_of_ram_text);
    // A refused request moves neither mark, so a caller that recovers still has the same room.
    EXPECT_EQ(loseg, low);
    EXPECT_EQ(hiseg, high);
    EXPECT_EQ(ram_alloc_low(room), low);
    EXPECT_EQ(loseg, hiseg);
    EXPECT_EQ(ram_free_bytes(), 0u);
    // Zero bytes can be had even from a full arena.
    EXPECT_EQ(ram_alloc_low(0), loseg);
    EXPECT_EQ(ram_alloc_high(0), hiseg);
    expect_error(error_of([] { ram_alloc_low(1); }), out_of_ram_text);
    expect_error(error_of([] { ram_alloc_high_zero(1); }), out_of_ram_text);
    // The count is 2^62 - 1, and times 8 bytes that wraps in 64 bits to 2^64 - 8. Added to an
    // address, this would land 8 bytes below it, yet the request must still be refused.
    expect_error(error_of([] { ram_low_array<double>(UINT64_MAX / 4); }), out_of_ram_text);
    EXPECT_NE(error_of([] { alloc_or_fail(1); }).find("Not enough RAM"), std::string::npos);
}

// A lock moves the floors minseg and maxeg to the current marks and writes its depth, counted from
// 1, into the tag. Resetting the marks goes back to those floors, and unlocking moves the floors
// themselves back.
TEST_F(Arena, LocksKeepMemoryAcrossCommandsAndPopInnermostFirst) {
    char* base_low = loseg;
    char* base_high = hiseg;
    ram_alloc_low(100);
    ram_lock(&datonlytag);
    char* data_low = loseg;
    EXPECT_EQ(datonlytag, 1);
    EXPECT_EQ(minseg, data_low);
    ram_alloc_high(64);
    ram_lock(&datatag);
    EXPECT_EQ(datatag, 2);
    EXPECT_EQ(maxeg, base_high - 64);
    // Only the upper end was used between the two locks, so both have the same low mark.
    EXPECT_EQ(ram_lock_low_mark(datatag), data_low);
    // The 100 bytes asked for were rounded up to 104.
    EXPECT_EQ(ram_lock_offset(datonlytag), 104u);

    ram_alloc_low(500);  // a command's temporary tables, at both ends
    ram_alloc_high(500);
    ram_reset_marks();
    EXPECT_EQ(loseg, data_low);
    EXPECT_EQ(hiseg, base_high - 64);

    ram_unlock(&datatag);  // frees what it protected: the 64 bytes at the top
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(loseg, data_low);
    EXPECT_EQ(hiseg, base_high);
    EXPECT_EQ(minseg, loseg);
    EXPECT_EQ(maxeg, hiseg);
    ram_unlock(&datonlytag);
    EXPECT_EQ(ram_lock_depth(), 0);
    EXPECT_EQ(loseg, base_low);
    EXPECT_EQ(minseg, base_low);
}

TEST_F(Arena, PoppingAnOuterLockDiscardsTheOnesAboveAndLeavesTheirTagsStale) {
    ram_lock(&datonlytag);
    ram_alloc_low(80);
    ram_lock(&datatag);
    ram_alloc_low(80);
    ram_lock(&opttag);
    ram_alloc_low(80);
    // datatag holds 2, so the depth falls to 1 and entry 3 goes with it. Only the tag handed in is
    // zeroed; opttag keeps a number that no longer names an entry.
    ram_unlock(&datatag);
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(opttag, 3);                    // stale
    EXPECT_EQ(loseg, ram_lock_low_mark(1));  // the 80 bytes that datatag protected are gone
    // Nothing was allocated before the first lock, so marks 0 and 1 are the same address.
    EXPECT_EQ(loseg, ram_lock_low_mark(0));
    // Depth 3 lies above the one entry left, which is an error and not a silent no-op. Code that
    // pops an outer lock has to zero the inner tags itself, as the next step does.
    std::string text = error_of([] { ram_unlock(&opttag); });
    expect_error(text, "Unlock error");
    opttag = 0;
    EXPECT_EQ(error_of([] { ram_unlock(&opttag); }), "");
    EXPECT_EQ(ram_lock_depth(), 1);
}

TEST_F(Arena, AZeroTagIsNothingToUnlockButAnErrorWhenChecked) {
    ram_alloc_low(40);
    ram_lock(&datonlytag);
    char* low = loseg;
    // Unlocking a zero tag or a null pointer changes nothing, so cleanup code may call it without
    // asking whether the lock was taken. The checked form below makes a zero tag an error.
    ram_unlock(&schtag);
    ram_unlock(nullptr);
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(minseg, low);
    expect_error(error_of([] { ram_unlock_checked(&schtag); }), "Unlock error");
    // The number alone is not enough: an entry belongs to the variable that was locked, so another
    // variable with the same depth is refused. It is static so that the lambda can use it without
    // a capture.
    static int32_t impostor;
    impostor = 1;  // depth 1 is datonlytag's entry
    expect_error(error_of([] { ram_unlock(&impostor); }), "Unlock error");
    EXPECT_EQ(datonlytag, 1);
    ram_unlock_checked(&datonlytag);
    EXPECT_EQ(ram_lock_depth(), 0);
}

// Covers the limits of the lock stack: a null tag, one tag locked twice, and one lock more than
// RAM_MAX_LOCKS.
TEST_F(Arena, FiftyLocksAtMostAndEveryLockNeedsATag) {
    expect_error(error_of([] { ram_lock(nullptr); }), "Void lock tag");
    ram_lock(&consttag);
    ram_lock(&consttag);  // a second entry: the tag names only the newest
    EXPECT_EQ(consttag, 2);
    ram_unlock(&consttag);
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(consttag, 0);  // entry 1 is still there, its tag reset
    // The tag has lost the number of entry 1, so it is written back by hand to let that entry be
    // popped.
    consttag = 1;
    ram_unlock(&consttag);
    EXPECT_EQ(ram_lock_depth(), 0);

    // One tag more than the stack can take. Static storage starts them all at 0, which the check
    // on the last tag needs.
    static int32_t tags[RAM_MAX_LOCKS + 1];
    for (int i = 0; i < RAM_MAX_LOCKS; ++i) {
        ram_alloc_low(8);
        ram_lock(&tags[i]);
        EXPECT_EQ(tags[i], i + 1);
    }
    expect_error(error_of([] { ram_lock(&tags[RAM_MAX_LOCKS]); }), "Too many ram locks");
    // The refused lock must leave its tag at 0, or a later unlock would take it for a real entry.
    EXPECT_EQ(tags[RAM_MAX_LOCKS], 0);
    EXPECT_EQ(ram_lock_depth(), RAM_MAX_LOCKS);
    // Popping entry 1 discards all the entries above it in one step.
    ram_unlock(&tags[0]);
    EXPECT_EQ(ram_lock_depth(), 0);
    EXPECT_EQ(loseg, ram_lock_low_mark(0));
}

// A release may only shrink what is in use: the address must lie between the current mark and the
// floor of the newest lock. Anything outside that range is an error and leaves the mark alone.
TEST_F(Arena, ReleasesStayBetweenTheMarkAndTheFloor) {
    ram_lock(&datonlytag);
    char* floor = loseg;
    char* a = static_cast<char*>(ram_alloc_low(64));
    ram_alloc_low(64);
    char* end = loseg;
    ram_release_low(end);
    EXPECT_EQ(loseg, end);
    // At the low end the address is rounded up, so a + 3 becomes a + 8 and the 8-byte cell it
    // falls in stays allocated.
    ram_release_low(a + 3);
    EXPECT_EQ(loseg, a + 8);
    expect_error(error_of([=] { ram_release_low(floor - 8); }), "Heap deallocation error");
    // This was a good address before the last release, but it now lies above the mark, and a
    // release can't take memory back.
    expect_error(error_of([=] { ram_release_low(end); }), "Heap deallocation error");
    EXPECT_EQ(loseg, a + 8);
    ram_release_low(floor);
    EXPECT_EQ(loseg, floor);

    char* high = hiseg;
    char* h = static_cast<char*>(ram_alloc_high(64));
    // At the upper end rounding goes down, again keeping the cell in use: h + 5 gives h, and h +
    // 13 gives h + 8.
    ram_release_high(h + 5);
    EXPECT_EQ(hiseg, h);
    ram_release_high(h + 13);
    EXPECT_EQ(hiseg, h + 8);
    expect_error(error_of([=] { ram_release_high(h); }), "Heap deallocation error");
    expect_error(error_of([=] { ram_release_high(high + 8); }), "Heap deallocation error");
    ram_release_high(high);
    EXPECT_EQ(hiseg, high);
}

// Moves both ends and then fails, so that something is left over for the reset to clear. The
// unused parameter is there to fit framed_call.
void allocate_then_fail(void*) {
    ram_alloc_low(5000);
    ram_alloc_high(7000);
    error_exit("Something", "went wrong");
}

// Command handlers take no argument, hence this wrapper.
void handler_that_fails() { allocate_then_fail(nullptr); }

TEST_F(Arena, AfterAnErrorBothEndsAreBackAtTheFloors) {
    ram_alloc_low(24);
    ram_lock(&datonlytag);
    char* low = loseg;
    char* high = hiseg;
    {
        screen_muted muted;
        test::capture out;
        quiet();
        EXPECT_EQ(framed_call(allocate_then_fail, nullptr), 0);
        EXPECT_NE(out.text().find("Something went wrong"), std::string::npos);
    }
    // The frame only catches the error; the failed call's memory stays taken until the marks are
    // reset.
    EXPECT_NE(loseg, low);
    ram_reset_marks();
    EXPECT_EQ(loseg, low);
    EXPECT_EQ(hiseg, high);

    // The same through the dispatcher, which resets the marks after every command.
    set_command_handler("mxram", handler_that_fails);
    {
        screen_muted muted;
        test::capture out;
        test::set_input("mxram;");
        quiet();
        command_frame();
        EXPECT_NE(out.text().find("Something went wrong"), std::string::npos);
    }
    // The command table outlives the test, so the real handler has to go back in.
    set_command_handler("mxram", cmd_mxram);
    EXPECT_EQ(loseg, low);
    EXPECT_EQ(hiseg, high);
    // An error gives up temporary memory only: the lock and its tag are still in force.
    EXPECT_EQ(datonlytag, 1);
    EXPECT_EQ(ram_lock_depth(), 1);
}

// Checks the layout in numbers: 3 row addresses take 24 bytes, and 3 rows of 5 cells of 4 bytes
// take 60, rounded to 64. Rows follow each other without padding, 20 bytes apart, so a table can
// also be treated as one block from rows[0].
TEST_F(Arena, RowTablesPutTheTableFirstAndTheRowsInOneBlock) {
    char* low = loseg;
    char** rows = reinterpret_cast<char**>(ram_alloc_rows(3, 5, 4));
    EXPECT_EQ(reinterpret_cast<char*>(rows), low);
    EXPECT_EQ(rows[0], low + 24);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(rows[i], rows[0] + 20 * i);
    EXPECT_EQ(loseg, low + 24 + 64);

    // Dirties what comes next: 16 bytes of row addresses and 48 of cells, which are then checked
    // for zeros.
    std::memset(loseg, 0x5A, 64);
    char** zeroed = reinterpret_cast<char**>(ram_rows_low_zero(2, 3, 8));
    for (int i = 0; i < 48; ++i) EXPECT_EQ(zeroed[0][i], 0) << i;

    char* high = hiseg;
    char** up = reinterpret_cast<char**>(ram_rows_high(3, 5, 4));
    // At the upper end the address table is taken first and so lies above its rows.
    EXPECT_EQ(reinterpret_cast<char*>(up), high - 24);
    EXPECT_EQ(up[0], high - 24 - 64);
    EXPECT_EQ(up[2], up[0] + 40);
    EXPECT_EQ(hiseg, up[0]);

    double** d = ram_rows_of<double>(4, 3);
    EXPECT_EQ(d[3], d[0] + 9);
    int32_t** h = ram_rows_high_of<int32_t>(2, 7);
    EXPECT_EQ(h[1], h[0] + 7);
    // No rows means no bytes, and the address returned is the mark itself.
    EXPECT_EQ(ram_alloc_rows(0, 9, 9), static_cast<void*>(loseg));
}

// The products have to be formed in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass
// for a tiny block. INT32_MAX bytes are still accepted as a size and fail only for lack of room,
// while 2^31 is refused outright, as are negative arguments.
TEST_F(Arena, RowSizesBeyondASigned32BitIntegerAreRefusedInAllThree) {
    struct Case {
        int32_t rows, columns, cellsize;
        const char* error;
    } cases[] = {
        {1, 1 << 20, 1 << 12, "Cannot allocate that much RAM!"},  // row of 2^32 bytes
        {1, 1 << 16, 1 << 15, "Cannot allocate that much RAM!"},  // row of 2^31 bytes
        {65536, 65536, 1, "Cannot allocate that much RAM!"},      // block of 2^32 bytes
        {2, 1 << 30, 1, "Cannot allocate that much RAM!"},        // block of 2^31 bytes
        {-1, 4, 4, "Cannot allocate that much RAM!"},
        {4, 4, -4, "Cannot allocate that much RAM!"},
        {1, INT32_MAX, 1, out_of_ram_text},  // fits, but not in 16 MB
        {1 << 15, 1 << 15, 1, out_of_ram_text},
    };
    using rows_fn = void** (*)(int32_t, int32_t, int32_t);
    rows_fn fns[] = {ram_alloc_rows, ram_rows_low_zero, ram_rows_high};
    for (rows_fn fn : fns)
        for (const auto& c : cases) {
            char* low = loseg;
            char* high = hiseg;
            std::string text = error_of([&] { fn(c.rows, c.columns, c.cellsize); });
            EXPECT_NE(text.find(c.error), std::string::npos)
                << c.rows << " x " << c.columns << " x " << c.cellsize << ": " << text;
            // The marks are compared only for the size errors, which come before anything is
            // taken. When the arena runs short, the row addresses may already have been laid out.
            if (std::string(c.error) != out_of_ram_text) {
                EXPECT_EQ(loseg, low);  // nothing laid out
                EXPECT_EQ(hiseg, high);
            }
            // Clears whatever a failed call has taken, so that the next case starts from an empty
            // arena.
            ram_reset_marks();
        }
}

TEST_F(Arena, UnlockingTheSearchGivesThePercentageInUse) {
    ram_alloc_low(5000000);
    ram_lock(&datonlytag);
    ram_alloc_low(1000);
    ram_lock(&opttag);
    ram_alloc_low(1000);
    ram_lock(&schtag);
    // Both search locks are popped first, leaving the 5000000 bytes of data. One percent is
    // 16777200 / 100 = 167772, and the integer division gives 29.
    EXPECT_EQ(ram_unlock_search(), 5000000 / (16777200 / 100));
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(opttag, 0);
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(ram_unlock_search(), 29);  // nothing more to pop
    ram_arena_resize(16);                // no usable space: q is 0
    // One percent of no space would be a division by zero; the answer is 100, a full arena.
    EXPECT_EQ(ram_unlock_search(), 100);
}

TEST_F(Arena, AnArenaOfNoUsableSpaceRefusesEveryAllocation) {
    // These 16 bytes are exactly the ones held back at the top, so the arena is valid but empty.
    ram_arena_resize(16);
    EXPECT_EQ(ram_free_bytes(), 0u);
    EXPECT_EQ(maxeg, memseg);
    EXPECT_EQ(ram_alloc_low(0), loseg);
    expect_error(error_of([] { ram_alloc_low(1); }), out_of_ram_text);
    expect_error(error_of([] { ram_alloc_high(1); }), out_of_ram_text);
    int32_t mbytes = -1;
    ram_size_mbytes(&mbytes);
    EXPECT_EQ(mbytes, 0);
    // Once the 16 bytes are taken off, this is 100 million, reported as 100.
    ram_arena_resize(100000016);
    ram_size_mbytes(&mbytes);
    EXPECT_EQ(mbytes, 100);
}

TEST_F(Arena, TheRequestIsHalvedWhileTheSystemRefusesIt) {
    // 1048576 is still over this limit, so the first size granted is 524288, reported as 0.52
    // Mbytes.
    ram_block_source = [](size_t n) { return n > 1000000 ? nullptr : std::malloc(n); };
    std::string text = error_of([] { ram_arena_resize(16777216); });
    EXPECT_NE(
        text.find("Allocation failure: not enough RAM available,\nallocated only 0.52 Mbytes"),
        std::string::npos)
        << text;
    EXPECT_EQ(Minram, 524288u);  // 16 MiB halved five times
    EXPECT_EQ(topram, memseg + 524288 - 16);
    EXPECT_EQ(ram_free_bytes(), 524272u);  // the smaller arena stays in force

    // This source would grant 64 bytes, yet the outcome expected is total failure, with no word of
    // a smaller arena.
    ram_block_source = [](size_t n) { return n > 64 ? nullptr : std::malloc(n); };
    text = error_of([] { ram_arena_resize(16777216); });
    EXPECT_NE(text.find("Allocation failure: not enough RAM available,\ncan't recover from error"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("allocated only"), std::string::npos);

    ram_block_source = [](size_t) -> void* { return nullptr; };
    text = error_of([] { ram_arena_resize(1000); });
    EXPECT_NE(text.find("can't recover from error"), std::string::npos) << text;
    // After total failure the arena counts as empty, so a later request ends in the usual shortage
    // message.
    EXPECT_EQ(ram_free_bytes(), 0u);
    expect_error(error_of([] { ram_alloc_low(1); }), out_of_ram_text);
}

TEST_F(Arena, ThePeakRestartsAtTheBytesInUsePlusEight) {
    ram_alloc_low(1000);
    char* low = loseg;
    // A value that can't come about by chance here, to show that the restart clears it.
    maxram_so_far = 12345;
    ram_restart_peak();
    EXPECT_EQ(loseg, low);
    EXPECT_EQ(maxram_so_far, 0);
    EXPECT_EQ(maxramused, ram_in_use() + 8);
    // 4000 bytes go well past the 8 extra, so the peak follows the memory in use again.
    ram_alloc_high(4000);
    EXPECT_EQ(maxramused, ram_in_use());
}

// The monitor records a wait leaves for the job queries live outside the arena: taking arena
// memory leaves them to be read.
TEST_F(Arena, AnAllocationLeavesTheRememberedMonitorStatus) {
    monitoring = 2;
    ram_alloc_low(8);
    ram_alloc_high(8);
    EXPECT_EQ(monitoring, 2);
    monitoring = 0;
}

// Lays out a data set's locks as the readers and the search preparation do.
void lay_out_data_locks(bool all) {
    nc = 10;
    nt = 5;
    maxtrees = 100;
    // The sizes are multiples of 8, so no rounding blurs the report, and they all differ, so each
    // figure can be traced to its lock.
    ram_alloc_low(2000000);
    ram_lock(&datonlytag);
    ram_alloc_low(500000);
    ram_lock(&datatag);
    // Without these locks their tags stay 0, and the report leaves out their lines.
    if (all) {
        ram_alloc_low(30000);
        ram_lock(&cnamestag);
        ram_alloc_low(40000);
        ram_lock(&consttag);
    }
    ram_alloc_low(100000);
    ram_lock(&opttag);
    if (all) {
        ram_alloc_low(250000);
        ram_lock(&schtag);
    }
}

TEST_F(Arena, TheUsageReportMeasuresEachLockFromTheOneBelowIt) {
    lay_out_data_locks(true);
    // These switches only change the wording: the vault is added to the line for trees, and "ML
    // calculations" to the one for optimization.
    have_vault = 1;
    max_vault_trees = 7;
    is_packed_for_xlik = 1;
    {
        test::capture out;
        ram_size_report();
        // 2920000 bytes are locked, which leaves 13857200 of 16777200 unused. The 0.35 for
        // searches is the 250000 bytes under schtag plus the 100000 under opttag, so it overlaps
        // the optimization line.
        EXPECT_EQ(out.text(), "ZEM - max. ram = 16.78 Mbytes \n"
                              "  13.86 Mbytes unused \n"
                              "  2.92 Mbytes in use: \n"
                              "    2.00 Mbytes for data matrix (10 chars., 5 taxa) \n"
                              "    0.50 Mbytes for 100 trees (plus vault of 7 trees) \n"
                              "    0.10 Mbytes for tree optimization and ML calculations \n"
                              "    0.35 Mbytes for tree searches \n"
                              "    0.04 Mbytes for constraint definitions \n"
                              "    0.03 Mbytes for character names \n");
    }
    have_vault = 0;
    is_packed_for_xlik = 0;
    // Popping the outermost lock empties the stack but leaves the other tags stale; they must be
    // cleared before the locks are laid out again.
    ram_unlock(&datonlytag);
    clear_tags();
    lay_out_data_locks(false);
    test::capture out;
    ram_size_report();
    EXPECT_EQ(out.text(), "ZEM - max. ram = 16.78 Mbytes \n"
                          "  14.18 Mbytes unused \n"
                          "  2.60 Mbytes in use: \n"
                          "    2.00 Mbytes for data matrix (10 chars., 5 taxa) \n"
                          "    0.50 Mbytes for 100 trees \n"
                          "    0.10 Mbytes for tree optimization \n");
}

TEST_F(Arena, MxramDiscardsLoadedDataAndLocksTheEditCostTableAgain) {
    lay_out_data_locks(true);
    admit_typos = 1;  // a plain switch while data are loaded
    trees_in_mem = 5;
    nblocks = 2;
    ccodetag = 1;
    // Stands in for real name tables: the pointers only have to be non-null, to show that the
    // command resets them.
    static char* names[1];
    charnames = blockname = names;
    screen_muted muted;
    test::capture out;
    test::set_input("2;");
    quiet();
    cmd_mxram();
    std::string text = out.text();
    EXPECT_NE(text.find("Re-setting RAM will discard current data (and trees)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ZEM - max. ram = 2.00 Mbytes \nNo ram used yet \n"), std::string::npos)
        << text;
    // The 2 Mbytes asked for are 2000000 bytes, with the 16 held back at the top added on.
    EXPECT_EQ(Minram, 2000016u);
    // The OR is 0 only if every one of these tags is 0.
    EXPECT_EQ(datatag | datonlytag | schtag | opttag | consttag | cnamestag | ccodetag, 0);
    EXPECT_EQ(trees_in_mem, 0);
    EXPECT_EQ(nblocks, 0);
    EXPECT_EQ(charnames, nullptr);
    EXPECT_EQ(blockname, nullptr);
    // 27 row addresses, then 27 rows of 27 cells of 16 bytes, kept under admit_typos.
    EXPECT_EQ(ram_lock_depth(), 1);
    EXPECT_EQ(admit_typos, 1);
    EXPECT_EQ(ram_used_low(), 27u * 8 + 27u * 27 * 16);
    // The end of the last row is the low mark, so the table fills the used part exactly: 216 +
    // 11664 = 11880 bytes.
    EXPECT_EQ(cellcost[26] + 27, reinterpret_cast<edit_cost_cell*>(loseg));
    // The table survives the reset that follows each command because it is locked, and it goes
    // only with the unlock below.
    ram_reset_marks();
    EXPECT_EQ(ram_used_low(), 27u * 8 + 27u * 27 * 16);
    ram_unlock(&admit_typos);
    EXPECT_EQ(ram_used_low(), 0u);
}

// The switches are global and carry over from case to case, so the order counts: "-" expects
// autoset to be 1 because "[" has just set it. A proportion of 1 is stored as 0.
TEST_F(Arena, MxramOptionsSetTheirSwitches) {
    struct Case {
        const char* input;
        double proportion;
        int autoset, extra;
    } cases[] = {
        {"*2.5;", 2.5, 1, 1}, {"* 1;", 0, 1, 1}, {"];", 0, 0, 1},
        {"[;", 0, 1, 1},      {"-;", 0, 1, 0},   {"+;", 0, 1, 1},
    };
    for (const auto& c : cases) {
        test::capture out;
        test::set_input(c.input);
        quiet();
        cmd_mxram();
        EXPECT_EQ(ram_x_proportion, c.proportion) << c.input;
        EXPECT_EQ(autoset_ram, c.autoset) << c.input;
        EXPECT_EQ(allow_extra_sch_mem, c.extra) << c.input;
    }
    // Zero is refused in either spelling, as is a missing number, and ".5" shows that the number
    // must start with a digit.
    for (const char* bad : {"*0;", "*0.0;", "*x;", "*;", "*.5;"}) {
        std::string text = error_of([bad] {
            test::set_input(bad);
            quiet();
            cmd_mxram();
        });
        expect_error(text, "Specify proportion of expected RAM (can't be zero!)");
    }
}

}  // namespace
