// Named expressions of the macro language: strings, input files and the system — string
// length, comparison, similarity and search, strings in user variables, the input files of
// macros, the user's answer at the terminal, and facts about the process and platform.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "landmarks/search/nprocs.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/named_rows.h"
#include "macro/named/numeric_helpers.h"

namespace zem {

static void string_expr_open() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
}

// Length in bytes up to the terminating zero: a character stored in several bytes counts once for
// each of them.
static double string_expr_lenstring() {
    string_expr_open();
    read_string_word(0);
    expect_closing_bracket();
    return static_cast<double>(std::strlen(macstr[0]));
}

// Leaves the first string in macstr[0] and the second in macstr[1]. The slots are shared with
// "lenstring", so a caller must use them before another string is read.
static void read_two_strings() {
    string_expr_open();
    read_string_word(0);
    read_string_word(1);
    expect_closing_bracket();
}

static double string_expr_eqstring() {
    read_two_strings();
    return compare_nocase(macstr[0], macstr[1]) == 0 ? 1 : 0;
}

static double string_expr_stringsim() {
    read_two_strings();
    return string_similarity(0, macstr[0], macstr[1]);
}

static double string_expr_isinstring() {
    read_two_strings();
    return find_substring(macstr[0], macstr[1]);
}

// The bytes of the variable cells from cell v on.
static const unsigned char* variable_cell_bytes(int v) {
    // The offset v is added before the cast, so it counts whole cells of the array in use, not
    // bytes.
    return nofloats ? reinterpret_cast<const unsigned char*>(iusvar + v)
                    : reinterpret_cast<const unsigned char*>(usvar + v);
}

static double string_expr_stringend() {
    int v = read_variable_argument(true);
    expect_closing_bracket();
    const unsigned char* p = variable_cell_bytes(v);
    long long cell = v;
    // Without a zero byte on the way the walk ends when cell reaches Maxvars, which is then the
    // result.
    for (long long i = 0; cell < Maxvars; ++i) {
        if (!p[i]) break;
        if (i % 4 == 3) ++cell;
    }
    return static_cast<double>(cell);
}

// The test is a real open, so a file that exists but may not be read gives 0, just like a missing
// one.
static double string_expr_isfile() {
    read_word();
    std::FILE* f = std::fopen(cmdname, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

static double string_expr_curisdir() { return curfileisdir; }

// The target of "hiftext" given with subscripts is the sub-array its cell holds.
static int hiftext_target() {
    take_subarray_target();
    // The one-dimension test is made by string_expr_hiftext itself, on the cell returned here.
    dims_already_checked = 1;
    return shifted_liststart;
}

// Codes above 255 are let through: the callers leave them out of their 256-entry table but still
// count them as a terminator given.
static int read_hiftext_code() {
    int n = read_macro_integer();
    if (n < 0) error_exit("Terminating character must be an ASCII number, 0 or more");
    return n;
}

// Reads the options first, in whatever order they come, up to the first character that is neither
// ':' nor '/'; a repeated ':' replaces the limit, while each '/' adds terminators. Bytes then go
// straight from the active input file into the cells of the array, until the capacity, the end of
// the file or a terminator stops them, and a zero closes the text.
static double string_expr_hiftext() {
    if (!macprotmod) error_exit("Expression \"hiftext\" valid only under protection mode 1 or 2");
    int target = hiftext_target();
    if (var_dims(target) != 1) error_exit("Expression \"hiftext\" requires one-dim arrays");
    long long size = var_dim_size(target, 0);
    // Clipped so that the bytes written below stay inside the variable space.
    if (target + size > Maxvars) size = Maxvars - target;
    // One byte is kept for the closing zero: 10 cells hold 39 bytes of text when nofloats is set,
    // 79 otherwise.
    long long capacity = size * (nofloats ? 4 : 8) - 1;
    long long limit = -1;
    bool ends[256] = {};
    bool any_end = false;
    int options = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ':') {
            gtch();
            limit = read_macro_integer();
            if (limit < 1) error_exit("Size of text to copy must be >= 1");
        } else if (c == '/') {
            gtch();
            // Taken with gtch, not read_nonblank, so that a blank right after the slash can itself
            // be the terminator.
            int d = gtch();
            if (d == '&') {
                int n = read_hiftext_code();
                // A code of 256 or more matches no byte but still sets any_end, which turns off
                // the newline default: "/&256" copies across lines until the capacity or the end
                // of the file.
                if (n < 256) ends[n] = true;
                any_end = true;
            } else if (d == '(') {
                for (;;) {
                    // Blanks are skipped inside the parentheses, so a blank has to be given by its
                    // code: "(,;&32)" stops at a comma, a semicolon or a blank.
                    int e = read_nonblank();
                    if (e == ')' || e == EOF || e == 0) break;
                    // The count runs on over several parenthesized sets in one call.
                    if (++options > 255) error_exit("Maximum number of options is 255");
                    int code = e == '&' ? read_hiftext_code() : static_cast<unsigned char>(e);
                    if (code < 256) ends[code] = true;
                    any_end = true;
                }
            } else {
                ends[static_cast<unsigned char>(d)] = true;
                any_end = true;
            }
        } else {
            break;
        }
    }
    // A limit equal to the capacity passes, because the byte for the zero has already been taken
    // off.
    if (limit > capacity) error_exit("Cannot store that many bytes in variable");
    if (limit > 0) capacity = limit;
    if (!any_end) ends['\n'] = true;
    if (!domacros || !hifiles || acthifile < 0) error_exit("No input file is active");
    curhifile = acthifile;
    std::FILE* f = hifiles[acthifile].stream;
    unsigned char* out = const_cast<unsigned char*>(variable_cell_bytes(target));
    long long n = 0;
    // The capacity is tested before the read, so the first byte that does not fit stays in the
    // file for the next reader.
    while (n < capacity) {
        int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') count_input_file_line();
        // Keeps the last byte copied, so that "exstatus" can tell a stop at a terminator from a
        // stop for lack of room. If the file was already at its end, the earlier value remains.
        last_exstatus = c;
        out[n++] = static_cast<unsigned char>(c);
        // Tested after the byte is stored: the terminator is part of the text and of its length.
        if (ends[c]) break;
    }
    // n is at most capacity, so the zero lands in the byte reserved for it.
    out[n] = 0;
    listsize = static_cast<int>(n);
    // The assignment writes the result back into the first cell: its value as it stands keeps
    // the text whole.
    return cell_value(liststart);
}

static std::FILE* chosen_input_file(int* row) { return select_input_file(row); }

static double string_expr_hifline() {
    int row;
    chosen_input_file(&row);
    return input_file_line_count(row);
}

// The blanks skipped are consumed for good, and their newlines counted; the character found is
// pushed back. At the end of the file the result is EOF, a negative number.
static double string_expr_hifspy() {
    std::FILE* f = chosen_input_file(nullptr);
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c))
        if (c == '\n') count_input_file_line();
    if (c != EOF) std::ungetc(c, f);
    return c;
}

// The stream's own end flag is set just after a read has failed, so one byte is read and pushed
// back. A newline is not counted here, as it is still to be read.
static double string_expr_hifeof() {
    std::FILE* f = chosen_input_file(nullptr);
    int c = std::fgetc(f);
    if (c == EOF) return 1;
    std::ungetc(c, f);
    return 0;
}

static double string_expr_hifchar() {
    std::FILE* f = chosen_input_file(nullptr);
    int c = std::fgetc(f);
    if (c == '\n') count_input_file_line();
    return c;
}

// The scratch buffer bounds the digits of "hifnumber" and the text of "getresponse".
static void refuse_long_scratch_text(const char* what) {
    // Both callers store a byte right after this call, so they depend on error_printf not
    // returning. The size reported leaves out the closing zero.
    error_printf("%s longer than %i characters", what, static_cast<int>(sizeof junkstr) - 1);
}

static double string_expr_hifnumber() {
    std::FILE* f = chosen_input_file(nullptr);
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) {
        if (c == '\n') count_input_file_line();
        c = std::fgetc(f);
    }
    size_t n = 0;
    // Signs and exponents are not taken: "-5" stops at once and gives 0. In "1.2.3" all five
    // characters are collected, but strtod uses "1.2" and the rest is lost.
    while (c != EOF && (std::isdigit(c) || c == '.')) {
        if (n == sizeof junkstr - 1) refuse_long_scratch_text("Number in input file");
        junkstr[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    junkstr[n] = 0;
    if (c != EOF) {
        // The byte that ended the number is either dropped, and then a newline must be counted
        // now, or pushed back to be counted by whoever reads it. When it is pushed back and no
        // digit was found, a repeated call stops at the same byte again.
        if (eat_terminating_char) {
            if (c == '\n') count_input_file_line();
        } else {
            std::ungetc(c, f);
        }
    }
    // A 0 can mean a number that is zero or no number at all.
    return n ? std::strtod(junkstr, nullptr) : 0;
}

static double string_expr_getresponse() {
    string_expr_open();
    int c = read_nonblank();
    size_t n = 0;
    // Blanks before the text are dropped, those inside it are kept. The end of the input also
    // leaves the loop, and is then refused for lack of a bracket.
    while (c != ']' && c != EOF && c != 0) {
        if (n == sizeof junkstr - 1) refuse_long_scratch_text("Text of \"getresponse\"");
        junkstr[n++] = static_cast<char>(c);
        c = gtch();
    }
    junkstr[n] = 0;
    if (c != ']') error_exit("Need closing brackets");
    std::fprintf(stderr, "\n\r%s\n\rYes, no, cancel ? ", junkstr);
    std::fflush(stderr);
    // line input with echo while the user answers, character-at-a-time input back afterwards
    struct key_mode_back {
        bool set = false;
        // Runs on every return below, whichever answer was given: the blanks wipe the prompt line
        // first, and key mode comes back only if the screen was ended here.
        ~key_mode_back() {
            std::fputs("\r                           \r", stderr);
            std::fflush(stderr);
            if (set) screen_key_mode();
        }
    } back;
    if (mywin) {
        screen_end();
        back.set = true;
    }
    // Other keys are ignored and the next one is awaited.
    for (;;) {
        int k = wait_key();
        if (k == -1) return 2;  // the input has ended: nobody can answer
        // tolower is defined for unsigned char values and EOF, so codes outside the range of a
        // byte pass unchanged and negative bytes are converted first.
        if (k >= -128 && k <= 255) k = std::tolower(static_cast<unsigned char>(k));
        if (k == 'y') return 1;
        if (k == 'n') return 0;
        if (k == 27) return 2;
    }
}

// These three constants must stay equal to what string_expr_getresponse returns, since macros
// compare its answer with them.
static double string_expr_yes() { return 1; }
static double string_expr_no() { return 0; }
static double string_expr_cancel() { return 2; }
static double string_expr_argnumber() { return current_arg_count(); }
static double string_expr_exstatus() { return last_exstatus; }
static double string_expr_linux() { return 1; }
// Shared by the rows "gtk", "cygwin" and "windows".
static double string_expr_not_this_platform() { return 0; }
static double string_expr_bittype() { return 64; }
static double string_expr_mypid() { return my_linux_ID; }
static double string_expr_cpus() { return lm_get_nprocs(); }

// The row of null pointers closes the table, so new names go above it.
const named_expression_row named_rows_strings[] = {
    {"lenstring", "lenstring[ S ]: length of string S", string_expr_lenstring},
    {"eqstring", "eqstring[ X Y ]: 1 when strings X and Y are equal ignoring case, else 0",
     string_expr_eqstring},
    {"stringsim", "stringsim[ X Y ]: similarity of strings X and Y (1 minus edit distance / length)",
     string_expr_stringsim},
    {"isinstring", "isinstring[ A B ]: position in A just after the first B (0 if none)",
     string_expr_isinstring},
    {"stringend", "stringend[V]: the cell where the string stored from variable V on ends",
     string_expr_stringend},
    {"isfile", "isfile NAME: 1 when file NAME can be opened for reading, else 0", string_expr_isfile},
    {"curisdir", "inside \"forfiles\": 1 when the current file is a directory", string_expr_curisdir},
    {"hiftext", "hiftext:N/T: copy text (at most N bytes, up to terminator T) from the input file into the array",
     string_expr_hiftext},
    {"hifline", "hifline[F]: lines read so far from input file F (default, the active one)",
     string_expr_hifline},
    {"hifspy", "hifspy[F]: code of the next non-blank character of input file F, left unread",
     string_expr_hifspy},
    {"hifeof", "hifeof[F]: 1 when input file F is at its end, else 0", string_expr_hifeof},
    {"hifchar", "hifchar[F]: code of the next byte of input file F", string_expr_hifchar},
    {"hifnumber", "hifnumber[F]: the next number in input file F", string_expr_hifnumber},
    {"getresponse", "getresponse[ text ]: ask the user; 1 yes, 0 no, 2 cancel", string_expr_getresponse},
    {"yes", "1 (the answer \"yes\" of \"getresponse\")", string_expr_yes},
    {"no", "0 (the answer \"no\" of \"getresponse\")", string_expr_no},
    {"cancel", "2 (the answer \"cancel\" of \"getresponse\")", string_expr_cancel},
    {"argnumber", "number of arguments passed to the current run file", string_expr_argnumber},
    {"exstatus", "value given to \"return\" by the last run file (or last byte read by \"hiftext\")",
     string_expr_exstatus},
    {"linux", "1 (this version runs under Linux)", string_expr_linux},
    {"gtk", "0 (not the windowed version)", string_expr_not_this_platform},
    {"cygwin", "0 (not a Cygwin version)", string_expr_not_this_platform},
    {"windows", "0 (not a Windows version)", string_expr_not_this_platform},
    {"bittype", "64 (bits of this version)", string_expr_bittype},
    {"mypid", "the process identifier", string_expr_mypid},
    {"cpus", "number of processors of the machine", string_expr_cpus},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
