// The macro block (its carving, the heap inside it), the loop levels and the state every layer
// of the macro language shares: the read pointer, the scope of input sources, the error-time
// reset, the generator and the status lines. Calls nothing above itself in macro/.
#include "macro/macro_state.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "search/schsup/search_frame.h"
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

// Holds the state the macro language shares and manages the single memory block behind it.
// carve_macro_block takes the fixed arrays from the front of the block; what follows is a heap
// that grows upward and is given back by lowering its top. Loop levels keep their name and text on
// that heap, so ending a level also frees whatever was allocated after it. When the input source
// changes, set_macro_read_pointer has to run before set_file_loop_base, which compares the pointer
// with the resume position of curproc. After an error, report_loop_error_line needs the loop state
// that abort_macro_loops then clears.
int Maxloop = 15, Maxvars = 1000, macram = 102400, macprotmod = 2, nofloats = 0, maxhifiles = 5;
int read_taxcharnames = 0;
unsigned char disallow_double_slash = 0;
int macroreport = 0;
// Goes together with macfloat_precision, which read_local_format uses when no decimals are
// written; set_macro_float_digits changes both.
char float_format[16] = "%f";
int macfloat_precision = 6;
int32_t seed = 1;

char* macmemseg = nullptr;
char* macro_heap_base = nullptr;
char* macro_heap_top = nullptr;
char* macro_heap_end = nullptr;
char* macrostart_loseg = nullptr;
char* ramnovarnames = nullptr;

char* macro_read_ptr = nullptr;
char* bufstart = nullptr;

// atloop is the innermost running level, counted from 0, and -1 means no loop. It indexes the loop
// tables below. Levels above file_loop_base belong to the source being read.
int atloop = -1, file_loop_base = -1, macroswaploop = -1;
char** loopname = nullptr;
char** loopstart = nullptr;
int32_t* loopend = nullptr;
int32_t* loopinc = nullptr;
int32_t* loopvalue = nullptr;
char** loopreturn = nullptr;
char** endis = nullptr;

// One of usvar and iusvar is set while a block exists, chosen by nofloats when it is carved.
// Changing nofloats later would make cell_bytes work from the null one.
double* usvar = nullptr;
int32_t* iusvar = nullptr;
char** usvarname = nullptr;
unsigned char* varnumdims = nullptr;
uint32_t** vardimis = nullptr;
int32_t* defdvarnames = nullptr;

macro_input_file_rec* hifiles = nullptr;
int numhifiles = 0, acthifile = -1, curhifile = -1, setting_active = 0, eat_terminating_char = 0;
int curfileisdir = 0;
std::string curfileis;

int reading_sectsch_insts = 0, reading_parallel_insts = 0, reading_tbr_insts = 0;
unsigned char scanning_loopname = 0;
int doingif = 0;
int retain_current_variables = 0;
int pad_string_conversions = 0;
double last_exstatus = 0;
int pares = 0, stop_on_balance = 0;

char str_space[STR_SPACE_SIZE];
char* splice_end = nullptr;
char* splice_resume = nullptr;
char* splice_literal_end = str_space;

// Declared for the rest of the program in macro/macro.h.
unsigned char domacros = 0;
unsigned char menuing = 0;
int doing_user_progress = 0;
int use_menuscopes = 0;
int disallowing = 0;
int addatvar = 0;
int highest_varname = 0;
int write_tables_to_arrays = 0;
int num_defdvarnames = 0;
int ignore_dollars = 0;
char** cursinsts = nullptr;
int curse_recs_level = 0;
int gkeep_reconstructing = 1;
int now_doing_iternucrecs = 0;
int allow_hold_for_forfiles = 0;
int allow_hold_changes = 0;

static int saved_loop_base = -1;

// ---- the heap ----

static constexpr uint64_t macro_round8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

static char* macro_round_up8(char* p) {
    auto at = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((at + 7) & ~uintptr_t{7});
}

// Moves the top up by n rounded to a multiple of 8, so 5 bytes take 8. No size is stored with the
// piece: memory comes back through a mark taken earlier, not piece by piece.
char* macro_heap_alloc(unsigned n) {
    uint64_t need = macro_round8(n);
    if (need > static_cast<uint64_t>(macro_heap_end - macro_heap_top))
        error_exit("Not enough RAM allocated for macros");
    char* p = macro_heap_top;
    macro_heap_top += need;
    return p;
}

// Gives back everything allocated since the mark. The mark may point at unaligned text, so it is
// rounded up to keep the next allocation 8-aligned; the bytes before the rounded address stay in
// use.
void macro_heap_release(char* mark) {
    if (!mark || mark < macro_heap_base || mark > macro_heap_top)
        error_exit("Heap deallocation error in memory for Macros");
    macro_heap_top = macro_round_up8(mark);
}

long long macro_heap_free_bytes() { return macro_heap_end - macro_heap_top; }
char* macro_heap_mark() { return macro_heap_top; }
// macro_heap_base lies in front of the fixed arrays, so this gives back their room as well. The
// first address after them is kept in macrostart_loseg.
void macro_heap_reset() { macro_heap_top = macro_heap_base; }

// Places a vector of row pointers and the rows behind it in one piece. For 3 rows of 5 items of 4
// bytes, the vector takes 24 bytes, the rows start at offsets 24, 44 and 64, and the top moves by
// 24 + 64 = 88. Rows are packed, so a row start need not be 8-aligned.
char** macro_heap_alloc_table(int rows, unsigned count, unsigned size) {
    uint64_t vector = 8 * static_cast<uint64_t>(rows < 0 ? 0 : rows);
    uint64_t row_bytes = static_cast<uint64_t>(count) * size;
    uint64_t body = macro_round8(row_bytes * static_cast<uint64_t>(rows < 0 ? 0 : rows));
    uint64_t left = static_cast<uint64_t>(macro_heap_end - macro_heap_top);
    // The vector is tested first because left - vector is unsigned and would wrap to a huge number
    // if the vector did not fit.
    if (vector > left || body > left - vector) error_exit("Not enough RAM allocated for macros");
    char** table = reinterpret_cast<char**>(macro_heap_top);
    char* p = macro_heap_top + vector;
    for (int i = 0; i < rows; ++i) table[i] = p + static_cast<uint64_t>(i) * row_bytes;
    macro_heap_top += vector + body;
    return table;
}

// For text written directly at the heap top: the caller passes the address after its last byte,
// and the top moves there, rounded up.
void macro_heap_set_top_after(char* p) {
    char* top = macro_round_up8(p);
    if (top > macro_heap_end) macro_ram_exhausted();
    macro_heap_top = top;
}

void check_macro_ram_left(const char* p) {
    if (p >= macro_heap_end) macro_ram_exhausted();
}

void macro_ram_exhausted() { error_exit("Not enough RAM available to continue macros... "); }

// ---- the block ----

// Bytes the carving takes from a block whose start is 8-aligned.
static uint64_t carved_bytes() {
    // These sums must mirror the carving in carve_macro_block, array by array with the same
    // rounding. An array added there and not here eats into the 1,000 bytes meant for the heap, or
    // fails to fit.
    uint64_t v = static_cast<uint64_t>(Maxvars), l = static_cast<uint64_t>(Maxloop);
    uint64_t n = macro_round8(sizeof(macro_input_file_rec) * static_cast<uint64_t>(maxhifiles));
    if (macprotmod) n += macro_round8(v) + macro_round8(8 * v) + macro_round8(20 * v);
    n += macro_round8(4 * v);
    n += macro_round8(8 * (l + 1)) + macro_round8(8 * l) + 3 * macro_round8(4 * l) +
         2 * macro_round8(8 * l);
    n += macro_round8((nofloats ? 4 : 8) * v) + macro_round8(8 * v);
    return n;
}

template <class T> static T* carve_array(uint64_t count) {
    return reinterpret_cast<T*>(macro_heap_alloc(static_cast<unsigned>(count * sizeof(T))));
}

void carve_macro_block() {
    long long v = Maxvars, l = Maxloop;
    long long need =
        36 * l + 4 * v + (macprotmod ? 29 * v : 0) + (nofloats ? 4 : 8) * v + 8 * v + 1000;
    // With 15 loops, 5000 variables, protection on and doubles, need is 540 + 20000 + 145000 +
    // 40000 + 40000 + 1000 = 246540, so a macram of 102400 is raised to that. The limit keeps the
    // result within an int.
    if (need > 2147483647LL - 65536) error_exit("Allocation failure: not enough RAM available");
    if (macram < need) macram = static_cast<int>(need);
    // The rule keeps 1,000 bytes for the heap, but with 64-bit pointers the loop levels and
    // the table of input files take more than it counts: the block then grows so that the
    // heap keeps its 1,000 bytes.
    long long least = static_cast<long long>(carved_bytes()) + 16 + 1000;
    if (least > 2147483647LL) error_exit("Allocation failure: not enough RAM available");
    if (macram < least) macram = static_cast<int>(least);
    // The zero fill matters: close_all_input_files takes a null stream as a free slot, and a null
    // usvarname entry means a variable without a name.
    void* block = std::calloc(static_cast<size_t>(macram), 1);
    if (!block) error_exit("Allocation failure: not enough RAM available");
    macmemseg = static_cast<char*>(block);
    macro_heap_end = macmemseg + macram - 16;
    macro_heap_base = macro_heap_top = macro_round_up8(macmemseg);
    // An array that does not fit leaves macros off, with the block given back.
    struct release_on_error {
        bool armed = true;
        ~release_on_error() {
            if (armed) free_macro_block();
        }
    } guard;
    uint64_t vars = static_cast<uint64_t>(Maxvars), loops = static_cast<uint64_t>(Maxloop);
    hifiles = carve_array<macro_input_file_rec>(static_cast<uint64_t>(maxhifiles));
    if (macprotmod) {
        varnumdims = carve_array<unsigned char>(vars);
        vardimis = carve_array<uint32_t*>(vars);
        uint32_t* sizes = carve_array<uint32_t>(MAX_VAR_DIMS * vars);
        // The sizes of the dimensions lie in one array, and each variable points at its own run of
        // MAX_VAR_DIMS entries; variable 3 starts at entry 3 * MAX_VAR_DIMS.
        for (uint64_t i = 0; i < vars; ++i) vardimis[i] = sizes + MAX_VAR_DIMS * i;
    } else {
        varnumdims = nullptr;
        vardimis = nullptr;
    }
    defdvarnames = carve_array<int32_t>(vars);
    loopname = carve_array<char*>(loops + 1);
    loopstart = carve_array<char*>(loops);
    loopend = carve_array<int32_t>(loops);
    loopinc = carve_array<int32_t>(loops);
    loopvalue = carve_array<int32_t>(loops);
    loopreturn = carve_array<char*>(loops);
    endis = carve_array<char*>(loops);
    usvar = nullptr;
    iusvar = nullptr;
    if (nofloats)
        iusvar = carve_array<int32_t>(vars);
    else
        usvar = carve_array<double>(vars);
    usvarname = carve_array<char*>(vars);
    // Disarmed after the last carving. An allocation added below this line would no longer give
    // the block back when it fails.
    guard.armed = false;
    numhifiles = 0;
    acthifile = -1;
    macrostart_loseg = ramnovarnames = macro_heap_top;
}

void free_macro_block() {
    // Input streams are recorded in hifiles, inside the block, so they have to be closed before
    // this call. The pointers are nulled because other routines test them to see whether macros
    // exist, and a second call then does nothing.
    std::free(macmemseg);
    macmemseg = macro_heap_base = macro_heap_top = macro_heap_end = nullptr;
    macrostart_loseg = ramnovarnames = nullptr;
    hifiles = nullptr;
    varnumdims = nullptr;
    vardimis = nullptr;
    defdvarnames = nullptr;
    loopname = loopstart = loopreturn = endis = nullptr;
    loopend = loopinc = loopvalue = nullptr;
    usvar = nullptr;
    iusvar = nullptr;
    usvarname = nullptr;
}

void close_all_input_files() {
    if (hifiles)
        for (int i = 0; i < maxhifiles; ++i)
            if (hifiles[i].stream) {
                std::fclose(hifiles[i].stream);
                hifiles[i].stream = nullptr;
            }
    setting_active = 0;
    numhifiles = 0;
    acthifile = -1;
}

// ---- small services ----

int macro_random() {
    // Computed unsigned so that overflow wraps. From seed 1 the new state is 1103527590, and its
    // bits 16 to 30 give 16838; results run from 0 to 32767.
    uint32_t s = static_cast<uint32_t>(seed) * 1103515245u + 12345u;
    seed = static_cast<int32_t>(s);
    return static_cast<int>((s >> 16) & 0x7fff);
}

void set_macro_float_digits(int n) {
    if (n >= 0) {
        // 2 gives %.2f. Even the largest int makes 13 characters, which fit in float_format.
        std::snprintf(float_format, sizeof float_format, "%%.%if", n);
        macfloat_precision = n;
    } else {
        std::strcpy(float_format, "%f");
        macfloat_precision = 6;
    }
}

char* get_macro_read_pointer() { return macro_read_ptr ? macro_read_ptr : get_read_pos(); }
char* get_macro_heap_top() { return domacros ? macro_heap_top : nullptr; }
int get_loop_level() { return atloop; }
int get_macroswaploop() { return macroswaploop; }
int get_file_loop_base() { return file_loop_base; }
void put_file_loop_base(int level) { file_loop_base = level; }
int inside_loop() { return atloop >= 0 ? 1 : 0; }

void suspend_file_loop_base(int on) {
    // With the base at -1000000, any level counts as belonging to the current source. There is one
    // saved value, so calls must alternate between on and off; a second on would save -1000000
    // itself.
    if (on) {
        saved_loop_base = file_loop_base;
        file_loop_base = -1000000;
    } else {
        file_loop_base = saved_loop_base;
    }
}

void check_not_at_eof(int level, const char* context) {
    // A depth below the one the caller noted means that the source it was reading has closed.
    if (input_depth() < level) error_exit("Found end-of-file:", context);
}

void set_literal_reading(int on) { ignore_dollars = ignore_quotes = disallowing = on; }

// ---- the splice text of a source's parent ----

// A source pushed while the parent's next text lay in the splice buffer would find the buffer
// overwritten by its own expansions when reading comes back: the buffer and its pointers are
// kept for the parent and put back when the source closes.
namespace {
// One parent's copy of the splice buffer. Positions inside the buffer are kept as offsets; resume
// is used when the resume pointer lay outside it.
struct kept_splice_rec {
    int depth;
    std::vector<char> text;
    ptrdiff_t end, resume_offset, literal_end;
    char* resume;
    bool resume_in_buffer;
};
std::vector<kept_splice_rec> kept_splices;

bool in_splice_space_state(const char* p) {
    return p >= str_space && p < str_space + STR_SPACE_SIZE;
}
}  // namespace

// Tells the direction from the read pointer: if it differs from the resume position of curproc, a
// new source is being entered and the parent's buffer is saved; if it is equal, reading is back at
// the parent and the buffer is restored. Nothing is saved when the parent does not resume inside
// the buffer.
static void keep_or_restore_parent_splice() {
    if (!domacros || !curproc) return;
    char* resume = curproc->resume_pos;
    // Copies from deeper levels belong to sources already gone and are dropped, so the last entry
    // can be matched by depth.
    int depth = input_depth();
    while (!kept_splices.empty() && kept_splices.back().depth > depth) kept_splices.pop_back();
    if (macro_read_ptr != resume) {
        // entering a source: curproc is still the parent
        if (!in_splice_space_state(resume)) return;
        kept_splice_rec k;
        k.depth = depth;
        k.text.assign(str_space, str_space + STR_SPACE_SIZE);
        k.end = splice_end ? splice_end - str_space : 0;
        k.literal_end = splice_literal_end - str_space;
        k.resume_in_buffer = in_splice_space_state(splice_resume);
        k.resume = splice_resume;
        k.resume_offset = k.resume_in_buffer ? splice_resume - str_space : 0;
        kept_splices.push_back(std::move(k));
        return;
    }
    // leaving a source back to curproc
    if (kept_splices.empty() || kept_splices.back().depth != depth ||
        !in_splice_space_state(resume))
        return;
    kept_splice_rec& k = kept_splices.back();
    std::memcpy(str_space, k.text.data(), STR_SPACE_SIZE);
    splice_end = str_space + k.end;
    splice_literal_end = str_space + k.literal_end;
    splice_resume = k.resume_in_buffer ? str_space + k.resume_offset : k.resume;
    kept_splices.pop_back();
}

void set_macro_read_pointer(char* p) { macro_read_ptr = p; }

void set_file_loop_base(int loop_level, int shift) {
    // Leaving a source, reading is back at the parent's resume position.
    bool leaving = domacros && curproc && macro_read_ptr == curproc->resume_pos;
    keep_or_restore_parent_splice();
    // A source closed from inside one of its own loops ("proc/;" in a loop body) takes them
    // with it: the levels above the base of the source being left.
    while (leaving && atloop > file_loop_base && atloop >= 0) finish_loop_level(atloop);
    // Replaced after the loop above, which needs the old base: with base 0 and atloop 2, levels 2
    // and 1 are ended and level 0 goes on.
    file_loop_base = loop_level;
    // A source left with its variables retained keeps their names; the numbering of the
    // source read next is still its own.
    addatvar = shift;
}

// ---- loops ----

void finish_loop_level(int level) {
    // A loop's name lies directly in front of its text, with a zero byte between. If the text
    // starts at offset 109 and the name is "taxa", the level begins at 109 - 5 = 104, and the top
    // drops there, freeing inner levels too. The name's length must be read before its pointer is
    // cleared.
    char* start = loopstart[level];
    if (loopname[level]) start -= std::strlen(loopname[level]) + 1;
    macro_heap_top = macro_round_up8(start);
    loopname[level] = nullptr;
    atloop = level - 1;
}

void print_loop_trace(int forced) {
    if (!forced && !macroreport) return;
    if (atloop < 0 || !loopvalue) return;
    out_str("Loop ");
    for (int l = 0; l <= atloop; ++l) {
        // A level named a at value 3 with an unnamed level at 5 inside it prints as "Loop a: 3-5".
        if (l > 0) out_str(loopname[l] ? " - " : "-");
        if (loopname[l]) {
            out_str(loopname[l]);
            out_str(": ");
        }
        out_str(int_to_str(loopvalue[l]));
    }
    print_strings(" \n");
}

void trace_loop_if_reporting() { print_loop_trace(0); }

// ---- the error-time reset ----

// The start of the text that holds p, as far back as error context may show.
static const char* error_context_floor(const char* p) {
    // Finds which memory p lies in, so that the context never starts before that memory. In the
    // macro block strings lie side by side, so the search goes back to the previous zero byte. For
    // an unknown address p itself is returned and no text before it is shown.
    if (in_splice_space_state(p)) return str_space;
    if (curproc && p >= curproc->text && p <= curproc->text + INPUT_TEXT_SIZE) return curproc->text;
    if (curproc && curproc->text_base && p >= curproc->text_base) return curproc->text_base;
    if (macmemseg && p >= macro_heap_base && p <= macro_heap_end) {
        const char* q = p;
        while (q > macro_heap_base && q[-1]) --q;
        return q;
    }
    return p;
}

void report_loop_error_line(int nested) {
    reading_sectsch_insts = 0;
    jaking = 0;
    reading_parallel_insts = 0;
    curfileisdir = 0;
    close_all_input_files();
    char* ptr = macro_read_ptr ? macro_read_ptr : get_read_pos();
    bool in_loop_body = false;
    if (atloop >= 0 && loopstart && ptr >= loopstart[atloop] && ptr <= endis[atloop]) {
        in_loop_body = true;
        // A zero byte between the loop start and the pointer means that the pointer is in some
        // later string, not in this body.
        for (const char* q = loopstart[atloop]; q < ptr; ++q)
            if (!*q) in_loop_body = false;
    }
    if (in_loop_body) {
        int lines = 0;
        for (const char* q = loopstart[atloop]; q < ptr; ++q)
            if (*q == '\n') ++lines;
        char line[96];
        std::snprintf(line, sizeof line, "\nAt line %i of loop %i (value: %i)\n", lines, atloop + 1,
                      loopvalue[atloop]);
        out_str(line);
    }
    ignore_dollars = ignore_quotes = doingif = 0;
    scanning_loopname = 0;
    silent = 0;
    if (pending_length() > 0 && !pending_ends_with_newline()) out_newline();
    if (curproc != procnest && nested == 1) {
        if (atloop < 0)
            print_message("Error reading line", int_to_str(input_line_count()), "of", input_name());
        else
            print_message("Error reading", input_name());
    }
    const char* floor = error_context_floor(ptr);
    // The context starts at most 20 characters back, then moves forward to the buffer start, the
    // floor or the character after the last zero byte, whichever comes latest.
    const char* from = ptr - 20;
    if (bufstart && ptr >= bufstart && ptr - bufstart <= 20) from = bufstart;
    if (from < floor) from = floor;
    for (const char* q = from; q < ptr; ++q)
        if (!*q) from = q + 1;
    // The caret stands under the last character read.
    int before = 0;
    for (const char* q = from; *q && q <= ptr + 20; ++q) {
        // White space is shown as one blank per character; a tab or newline printed as it is would
        // put the caret in the wrong column.
        unsigned char c = static_cast<unsigned char>(*q);
        bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        out_char(white ? ' ' : c);
        if (q < ptr) ++before;
    }
    out_newline();
    // ptr is the next character to read, so the last one read is at ptr - 1: with 20 characters
    // shown before ptr, 19 blanks put the caret under the twentieth.
    out_blanks(before - 1);
    out_str("^\n");
}

void abort_macro_loops() {
    // The old pointer may lie in loop text whose memory is given back below.
    macro_read_ptr = get_read_pos();
    ignore_quotes = 0;
    pares = 0;
    kept_splices.clear();
    if (!domacros || atloop < 0 || !loopstart) return;
    char* start = loopstart[0];
    if (loopname[0]) start -= std::strlen(loopname[0]) + 1;
    // Lowering the top to the start of the outermost loop frees the inner ones with it. A start
    // outside the heap leaves the top unchanged.
    if (start >= macro_heap_base && start <= macro_heap_top)
        macro_heap_top = macro_round_up8(start);
    out_str("While in ");
    // The names printed here lie in memory just given back. They are still intact because nothing
    // has been allocated since, so this must stay ahead of any allocation and of the clearing
    // below.
    print_loop_trace(1);
    for (int l = 0; l <= atloop && l < Maxloop; ++l) loopname[l] = nullptr;
    atloop = -1;
}

// ---- status lines ----

void report_macro_ram() {
    long long usable = static_cast<long long>(macram) - 16;
    out_str("RAM for macros is ");
    out_str(int_to_str(usable / 1000));
    out_str(" KBytes");
    if (domacros && usable > 0) {
        // Counted from the start of the block, so the fixed arrays are part of the percentage. A
        // macram of 102400 is reported as 102 KBytes.
        long long used = macro_heap_top - macmemseg;
        if (used > usable) used = usable;
        out_str(" (");
        out_str(int_to_str(used * 100 / usable));
        out_str("% is in use)");
    }
    print_strings(" \n");
}

void report_macro_use() {
    // One decimal is made with integer arithmetic: 12345 bytes give 12345 / 1000 = 12 and 123 % 10
    // = 3, printed as 12.3.
    long long used = macro_heap_top - macro_heap_base, left = macro_heap_end - macro_heap_top;
    char line[96];
    std::snprintf(line, sizeof line, "Macros: %lli.%lli Kb in use, %lli.%lli Kb free\n",
                  used / 1000, used / 100 % 10, left / 1000, left / 100 % 10);
    print_strings(line);
}


}  // namespace zem
