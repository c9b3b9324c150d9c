// Iterator levels: the per-level arrays in the macro heap, starting and ending a level on its
// heap mark, the error-time reset, the copy of a level's body and the shared limit setting.
// Calls only the macro layers below the iterators.
#include "macro/iterators/iter_levels.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

// Iterator storage works as a stack in the macro heap: what a level carves lies above the mark
// taken when it began, so one release to that mark gives it all back. The outermost iterator
// carves the field arrays first, and captured bodies follow above them. Starting a level does not
// raise curse_recs_level; that counter, cursinsts_start and outermost_level_mark together tell the
// error reset how far to unwind. Levels have to end in reverse order of their start, since
// releasing an outer mark drops the inner ones too.
int max_curse_recs_level = 5;

char** cursinsts_start = nullptr;
int32_t* curse_recs_varstart = nullptr;
uint32_t** curse_recs_states = nullptr;
uint32_t** curse_recs_sbuf = nullptr;
uint32_t** curse_recs_sbufdn = nullptr;
uint32_t** curse_recs_refst = nullptr;
uint8_t* curse_recs_force_states = nullptr;
int32_t** curse_recs_tree = nullptr;
uint8_t** curse_recs_iszerolength = nullptr;
int32_t** curse_recs_amblist = nullptr;
int32_t*** curse_recs_costs = nullptr;
int32_t** curse_recs_randop_list = nullptr;
int32_t** curse_recs_randop_xlist = nullptr;
uint32_t** curse_recs_randop_backforce = nullptr;
uint32_t** curse_recs_randop_base = nullptr;
uint32_t** curse_recs_randop_basedn = nullptr;
int32_t*** curse_recs_cost_matrix = nullptr;
uint8_t* curse_recs_iscontin = nullptr;
int32_t* curse_recs_samplesize = nullptr;
double*** curse_recs_sample = nullptr;
int32_t* curse_recs_plen = nullptr;
int32_t** curse_recs_perm = nullptr;
int32_t** curse_recs_poly = nullptr;

// The mark of the outermost iterator while it sets up or runs: an error during its set-up
// (before any body runs, with curse_recs_level still 0) gives its storage back too.
static char* outermost_level_mark = nullptr;

namespace {

// Rounds up to a multiple of 8: 5 gives 8, 20 gives 24, and 24 stays 24.
constexpr uint64_t level_round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// The field arrays in the order they are carved, with the size of one element.
struct level_field_rec {
    // Address of the global pointer itself, so that the carving loop can set it through the table.
    void** array;
    uint64_t element;
};

// T is what the global points at: curse_recs_force_states counts one byte per level,
// curse_recs_states the size of a pointer.
template <class T> level_field_rec level_field(T*& a) {
    return {reinterpret_cast<void**>(&a), sizeof(T)};
}

}  // namespace

void alloc_recursion_level_arrays() {
    // ORDER level_fields: as iterator_level_rec lists them.
    const level_field_rec fields[] = {
        level_field(cursinsts_start),
        level_field(cursinsts),
        level_field(curse_recs_varstart),
        level_field(curse_recs_states),
        level_field(curse_recs_sbuf),
        level_field(curse_recs_sbufdn),
        level_field(curse_recs_refst),
        level_field(curse_recs_force_states),
        level_field(curse_recs_tree),
        level_field(curse_recs_iszerolength),
        level_field(curse_recs_amblist),
        level_field(curse_recs_costs),
        level_field(curse_recs_randop_list),
        level_field(curse_recs_randop_xlist),
        level_field(curse_recs_randop_backforce),
        level_field(curse_recs_randop_base),
        level_field(curse_recs_randop_basedn),
        level_field(curse_recs_cost_matrix),
        level_field(curse_recs_iscontin),
        level_field(curse_recs_samplesize),
        level_field(curse_recs_sample),
        level_field(curse_recs_plen),
        level_field(curse_recs_perm),
        level_field(curse_recs_poly),
    };
    // Adding or dropping a table row without changing this count stops the build.
    static_assert(sizeof fields / sizeof fields[0] == 24, "every field of a level");
    uint64_t levels = static_cast<uint64_t>(max_curse_recs_level);
    uint64_t total = 0;
    // With 5 levels and 8-byte pointers, 19 pointer arrays take 40 bytes each, three int32_t
    // arrays 24 and two byte arrays 8, 848 in all. The sum is complete before the first global
    // pointer is changed.
    for (const level_field_rec& f : fields) total += level_round8(f.element * levels);
    if (total > static_cast<uint64_t>(macro_heap_free_bytes()))
        error_exit("Not enough RAM allocated for macros");
    for (const level_field_rec& f : fields) {
        unsigned bytes = static_cast<unsigned>(f.element * levels);
        char* p = macro_heap_alloc(bytes);
        // Until an iterator fills its entry, a level's pointers read as null and its flags and
        // counts as 0.
        std::memset(p, 0, bytes);
        *f.array = p;
    }
}

// While a level runs, the arrays must not be carved again: the globals would move to zeroed copies
// and the running levels' entries would be lost.
void ensure_level_arrays() {
    if (curse_recs_level == 0) alloc_recursion_level_arrays();
}

char* begin_iterator_levels(int levels) {
    // Has to come before this iterator counts as running, or the shared time-out would not be
    // restarted for it.
    repeat_begins();
    int level = curse_recs_level;
    // Taken before the arrays are carved, so that releasing the outermost mark frees them as well.
    char* mark = macro_heap_top;
    if (level == 0) {
        outermost_level_mark = mark;
        alloc_recursion_level_arrays();
    }
    // All levels of a group share one mark, so a reset to any of them releases the whole group.
    for (int l = level; l < level + levels; ++l) cursinsts_start[l] = mark;
    return mark;
}

char* begin_iterator_level() {
    // Levels count from 0: with a limit of 5, levels 0 to 4 may start and a sixth is refused.
    if (curse_recs_level >= max_curse_recs_level)
        error_printf("Too many nested iterators (max. %i; change with \"travtree =N\")",
                     max_curse_recs_level);
    return begin_iterator_levels(1);
}

void release_level_mark(char* mark) {
    if (!mark || mark < macro_heap_base) error_exit("Heap deallocation error in memory for Macros");
    if (mark <= macro_heap_top) macro_heap_release(mark);
}

// The caller must have curse_recs_level back at its value from before the level; while it is above
// 0, repeat_ended takes an iterator to be still running.
void end_iterator_level(int level, char* mark) {
    gkeep_reconstructing = userstop ? 0 : 1;
    release_level_mark(mark);
    if (level == 0) outermost_level_mark = nullptr;
    repeat_ended();
}

// Drops `level` and the levels above it: a reset to 2 releases the heap to the mark of level 2 and
// keeps levels 0 and 1.
void reset_iterator_levels(int level) {
    if (!domacros || !macro_heap_base) {
        curse_recs_level = 0;
        outermost_level_mark = nullptr;
        return;
    }
    char* mark = nullptr;
    // cursinsts_start keeps its old address after the arrays are released, so it is read only
    // while the counter shows a running level.
    if (curse_recs_level != 0 && cursinsts_start) {
        curse_recs_level = level;
        mark = cursinsts_start[level];
    }
    if (level == 0) {
        if (!mark) mark = outermost_level_mark;
        outermost_level_mark = nullptr;
    }
    if (mark) release_level_mark(mark);
}

void set_iterator_level_limit(const char* what) {
    // The arrays of a running iterator were carved for the old limit, and a higher one would let
    // levels index past their end.
    if (curse_recs_level != 0)
        error_printf("Maximum level of recursion for %s can't be set while iterating!", what);
    if (peek_nonblank() != ';') {
        int n = integral_value(read_macro_value());
        if (n < 1) error_printf("Maximum level of recursion for %s must be >= 1 ", what);
        max_curse_recs_level = n;
    }
    print_formatted("Maximum level of recursion for %s is %i", what, max_curse_recs_level);
    print_newline();
}

int read_iterator_target() {
    show_matched_varname = 1;
    int v = read_macro_integer();
    // Only a plain number is shifted: with addatvar 10, "3" means variable 13, while a name
    // already gives its final number.
    if (!matched_varname) v += addatvar;
    show_matched_varname = 0;
    check_variable_number(v);
    int cell = read_variable_reference(v);
    liststart = v;
    shifted_liststart = cell;
    dims_already_checked = 0;
    return v;
}

void print_doing_line(const char* head, int var, int cell) {
    std::string line = head;
    line += " and var. ";
    if (usvarname[var]) {
        line += usvarname[var];
    } else {
        line += int_to_str(cell);
        line += " (unnamed)";
    }
    print_strings(line);
}

void check_body_nesting(int count, const char* message) {
    // With maxnest 10 and 3 input levels open, a count of 6 passes and 7 is refused.
    if (input_depth() + count >= maxnest) error_exit(message);
}

// Copies character by character and keeps a count of open bodies that starts at 1 for this one; an
// opening word adds one, a closing word takes one off, and the copy ends at 0. The returned
// pointer includes the kind mark, if there is one.
char* capture_level_body(int kind_mark, const char* closing, const body_opening_rec* openings,
                         int num_openings) {
    char expecting[64];
    std::snprintf(expecting, sizeof expecting, "expecting \"%s\"", closing);
    int depth = input_depth();
    char* start = macro_heap_top;
    char* p = start;
    if (macro_heap_end - p < 8) macro_ram_exhausted();
    if (kind_mark) *p++ = static_cast<char>(kind_mark);
    char* text = p;
    *p = 0;
    int count = 1;
    {
        literal_reading_on literal;
        for (;;) {
            int c = gtch();
            // The input that held the command ran out before the closing word, and reading on
            // would take text from the level that called it.
            if (input_depth() < depth) error_exit("Found end-of-file:", expecting);
            // A line break wins over the other white space of its run, so "a", space, newline,
            // space, "b" is kept as "a", newline, "b".
            if (macro_is_white(c) && p > text && macro_is_white(p[-1])) {
                if (c == '\n' || c == '\r') p[-1] = '\n';
                continue;
            }
            // Room is needed for the character and for the 0 that keeps the copy a valid string
            // after each step.
            if (p + 1 >= macro_heap_end) macro_ram_exhausted();
            *p++ = static_cast<char>(c);
            *p = 0;
            // The words looked for end in a letter, so other characters need no comparison.
            if (!std::isalpha(c)) continue;
            if (copied_text_ends_with(text, p, closing)) {
                if (--count == 0) {
                    p -= std::strlen(closing);
                    break;
                }
                continue;
            }
            for (int i = 0; i < num_openings; ++i) {
                const char* w = openings[i].word;
                size_t n = std::strlen(w);
                if (!copied_text_ends_with(text, p, w)) continue;
                // A letter just before the match means it is only the tail of a longer word, which
                // opens nothing.
                if (p - n > text && std::isalpha(static_cast<unsigned char>(*(p - n - 1))))
                    continue;
                ++count;
                if (openings[i].check) openings[i].check(count);
            }
        }
    }
    *p = 0;
    strip_comments(text);
    // Taking comments out can shorten the text, so the end is found again before the end mark is
    // written.
    p = text + std::strlen(text);
    if (macro_heap_end - p < 4) macro_ram_exhausted();
    p[0] = ';';
    p[1] = 1;
    p[2] = 0;
    macro_heap_set_top_after(p + 3);
    return start;
}

}  // namespace zem
