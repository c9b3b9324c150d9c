// The "var" command and its workers that name and dename user variables (with the dimensions
// and pointer levels of arrays), the storing of strings for "set", and the commands "safe"
// and "private". The store itself is macro_store's; the listings are var_listings'.
#include "macro/var_cmds.h"
#include "display/svg_output.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "macro/var_graphs.h"
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

static_assert(std::endian::native == std::endian::little,
              "strings are packed into cells with the first character in the lowest byte");

namespace {

constexpr int VAR_NAME_MAX = 50;

// One size of a declared dimension.
int read_dimension_size(int t, int k) {
    // k counts the sizes read so far, so this stops a further one before the caller writes past
    // the end of its array of MAX_VAR_DIMS entries.
    if (k >= MAX_VAR_DIMS) error_exit("Variables cannot have more than", "5", "dimensions");
    int d = integral_value(read_macro_value());
    // Zero must not get through: array_cells_needed divides by each size to test for overflow.
    if (d <= 0) {
        char text[40];
        std::snprintf(text, sizeof text, "of var. %i", t);
        error_exit("Dimension", int_to_str(k), text, "cannot be <= 0!");
    }
    return d;
}

// The cells an array takes: its pointer levels and its values. The count saturates at 2^62,
// far above any store, so that no product of sizes overflows.
long long array_cells_needed(const int* dims, int n) {
    // Each level takes the product of the sizes up to it, and the levels add up. Sizes 3 and 4
    // need 3 pointers and 12 values, 15 cells; without sizes it is a plain variable of one cell.
    constexpr long long most = 1LL << 62;
    long long total = 0, level = 1;
    for (int k = 0; k < n; ++k) {
        level = level > most / dims[k] ? most : level * dims[k];
        total = total > most - level ? most : total + level;
    }
    return n == 0 ? 1 : total;
}

[[noreturn]] void array_too_large(int t, const int* dims, int n, long long count) {
    out_newline();
    out_str("A [");
    for (int k = 0; k < n; ++k) {
        if (k) out_char('x');
        out_str(int_to_str(dims[k]));
    }
    char text[96];
    std::snprintf(text, sizeof text, "] array uses %lli cells (%i of %i available)", count,
                  Maxvars - t, Maxvars);
    out_str(text);
    out_newline();
    error_exit(static_cast<const char*>(nullptr));
}

// The pointer levels of an array at t: cell j of level k holds the start of its sub-vector.
void build_array_pointers(int t, const int* dims, int n) {
    // With sizes 3 and 4 at t = 100, cells 100 to 102 receive 103, 107 and 111, the starts of
    // three rows whose values fill 103 to 114. The last level holds values, so the loop stops one
    // level early and a one-dimensional array gets no pointers.
    long long start = t, size = 1;
    for (int k = 0; k + 1 < n; ++k) {
        size *= dims[k];
        long long next = start + size;
        for (long long j = 0; j < size; ++j)
            store_cell_value(static_cast<int>(start + j),
                             static_cast<double>(next + j * dims[k + 1]));
        start = next;
    }
}

// Under protection: the dimension records of t and of every sub-array start.
void set_subarray_dims(int t, const int* dims, int n, long long count) {
    // The sub-arrays are found by reading the pointers back from the cells, so
    // build_array_pointers must have run before with the same t and dims. A null varnumdims means
    // that no records are kept.
    if (!varnumdims) return;
    for (long long c = t; c < t + count; ++c) varnumdims[c] = 0;
    varnumdims[t] = static_cast<unsigned char>(n);
    for (int k = 0; k < n; ++k) vardimis[t][k] = static_cast<uint32_t>(dims[k]);
    long long start = t, size = 1;
    for (int k = 0; k + 1 < n; ++k) {
        size *= dims[k];
        for (long long j = 0; j < size; ++j) {
            int target = static_cast<int>(cell_as_number(static_cast<int>(start + j)));
            // A target of level k has lost the first k + 1 sizes: in a 2x3x4 array the two targets
            // of level 0 are recorded as 3x4, the six of level 1 as vectors of 4.
            varnumdims[target] = static_cast<unsigned char>(n - k - 1);
            for (int m = k + 1; m < n; ++m)
                vardimis[target][m - k - 1] = static_cast<uint32_t>(dims[m]);
        }
        start += size;
    }
}

void report_naming(int t, const char* name, const int* dims, int n) {
    if (!macroreport) return;
    char text[160];
    if (addatvar != 0)
        std::snprintf(text, sizeof text, "Var. %i+%i: %s", t - addatvar, addatvar, name);
    else
        std::snprintf(text, sizeof text, "Var. %i: %s", t, name);
    out_str(text);
    if (n > 0) {
        std::snprintf(text, sizeof text, " (%i-dimensional, ", n);
        out_str(text);
        for (int k = 0; k < n; ++k) {
            if (k) out_char('x');
            out_str(int_to_str(dims[k]));
        }
        out_str(")");
    }
    print_strings("\n");
}

// One definition of a naming command; returns false when the command ends.
bool name_one_variable(bool sequential) {
    int t;
    // In a sequential list each definition goes to the present top, highest_varname. In a numbered
    // list a "+" in place of the number does the same for a single definition.
    if (sequential || peek_nonblank() == '+') {
        if (!sequential) gtch();
        if (highest_varname < addatvar)
            error_exit("Cannot name variables which are private to other files");
        t = highest_varname;
    } else {
        t = integral_value(read_macro_value()) + addatvar;
    }
    // Tested after the shift is added, so a negative number is accepted if it still reaches the
    // store: -2 under a shift of 10 names variable 8.
    if (t < 0) error_exit("Give number of variable to name");
    if (t >= Maxvars) report_variable_limit();
    if (usvarname[t]) error_exit("Can't rename variables:", int_to_str(t), "is", usvarname[t]);
    int dims[MAX_VAR_DIMS];
    int n = 0;
    if (peek_nonblank() == ',') {
        while (peek_nonblank() == ',') {
            gtch();
            int d = read_dimension_size(t, n);
            dims[n++] = d;
        }
    }
    int c = read_nonblank();
    if (!std::isalpha(c)) error_exit("Variable names must start with a letter (missing comma?)");
    // The name is written to the free end of the macro heap, and the top moves only with
    // macro_heap_set_top_after. A name that is too long or reserved therefore ends in an error
    // before it has taken any heap.
    char* text = macro_heap_top;
    int len = 0;
    while (std::isalnum(c) || c == '_') {
        if (len == VAR_NAME_MAX) error_exit("Variable name too long (max. 50 chars.)");
        if (text + len >= macro_heap_end) macro_ram_exhausted();
        text[len++] = static_cast<char>(c);
        c = gtch();
    }
    if (text + len >= macro_heap_end) macro_ram_exhausted();
    text[len] = 0;
    check_reserved_name(text);
    macro_heap_set_top_after(text + len + 1);
    // Sizes may also follow the name in brackets, if none came before it. Commas between them are
    // optional, and "[]" leaves n at 0, which names a plain variable. The character after the "]"
    // goes into c, as if it had followed the name.
    if (n == 0 && (c == '[' || (macro_is_white(c) && peek_nonblank() == '['))) {
        if (c != '[') gtch();
        for (;;) {
            int d = peek_nonblank();
            if (d == ']') {
                gtch();
                break;
            }
            if (d == ',') {
                gtch();
                continue;
            }
            int size = read_dimension_size(t, n);
            dims[n++] = size;
        }
        c = gtch();
    }
    long long count = array_cells_needed(dims, n);
    // The array must fit before its first pointer is stored. The pointers come before the
    // dimension records, which read them, and the name is entered after both, so an array that is
    // too large leaves no name behind.
    if (n >= 1 && t + count >= Maxvars) array_too_large(t, dims, n, count);
    if (n >= 2) build_array_pointers(t, dims, n);
    set_subarray_dims(t, dims, n, count);
    usvarname[t] = text;
    report_naming(t, text, dims, n);
    // A lower number moves the top only when the array reaches past it. With the top at 20, a 3x4
    // array at 5 covers 5 to 19 and changes nothing, while one at 6 raises the top to 21.
    if (sequential || highest_varname == t)
        highest_varname = static_cast<int>(t + count);
    else if (highest_varname < t + count)
        highest_varname = static_cast<int>(t + count);
    raise_input_var_top(highest_varname);
    list_named_variable(t);
    if (c == ';') return false;
    if (!macro_is_white(c)) ungtch();
    getting_cmd = 1;
    int next = peek_nonblank();
    getting_cmd = 0;
    if (next == ';') {
        gtch();
        return false;
    }
    return true;
}

}  // namespace

void name_variables(bool sequential) {
    if (peek_nonblank() == ';') return;
    while (name_one_variable(sequential)) {
    }
}

void name_variables_sequential() { name_variables(true); }
void name_variables_numbered() { name_variables(false); }

void dename_variables() {
    if (atloop > file_loop_base) error_exit("Can't dename variables from within a loop");
    int n;
    bool numbered = peek_nonblank() != ';';
    n = numbered ? integral_value(read_macro_value()) : addatvar;
    if (n >= Maxvars || n < 0) error_exit("No variable number", int_to_str(n));
    char* mark = nullptr;
    int below = -1;
    if (numbered) {
        // Searches the list from its end for a named variable not above n. One below the private
        // shift belongs to an enclosing file, and the command is refused.
        for (int i = num_defdvarnames - 1; i >= 0; --i)
            if (defdvarnames[i] <= n) {
                below = defdvarnames[i];
                break;
            }
        if (below >= 0 && below < addatvar)
            error_exit("Cannot dename a variable from a previous file");
        // A name at n itself sets how far the heap goes back: to the first byte of its text, so
        // that this name goes too. Otherwise mark stays null and one of the base marks below is
        // used.
        if (below >= 0 && usvarname[n]) mark = usvarname[n];
    }
    if (!mark) mark = curproc == procnest ? ramnovarnames : parent_heap_mark();
    if (!mark) mark = ramnovarnames;
    if (macroreport) {
        if (!numbered)
            warn_user("User variables from", input_name(), "will be denamed");
        else if (!usvarname[n])
            warn_user("User variables above", int_to_str(n), "will be denamed");
        else
            warn_user("User variables above", int_to_str(n), "(", usvarname[n],
                      ") will be denamed");
    }
    // Must come after the report, which still prints the name whose text is given back here.
    macro_heap_release(mark);
    // Every name whose text the release gave back goes, also that of a variable below the
    // private shift named by a negative number in this file: its text would be overwritten.
    for (int pos = num_defdvarnames - 1; pos >= 0; --pos) {
        int v = defdvarnames[pos];
        if (usvarname[v] >= mark) unname_list_entry(pos);
    }
    highest_varname = n;
    set_input_var_top(n);
}

// Packs the text up to the ";" into cells, four characters each. At least one zero byte follows
// the last character: "abc" fits in one cell, while "abcd" takes a second cell of zeros. literal
// selects macro_next_char_a instead of gtch as the reader.
void store_string_in_variables(int shown, int absolute, int cell, int literal) {
    // The subscripts of the target, for the report: a reference inside the text sets them anew.
    int target_dims = numdims, target_subs[MAX_VAR_DIMS];
    std::memcpy(target_subs, dimis, sizeof target_subs);
    int saved = ignore_dollars;
    // Lets the "$" be read as a plain character instead of starting an expansion. The text behind
    // it is read under the caller's setting again.
    ignore_dollars = 1;
    gtch();  // the "$"
    ignore_dollars = saved;
    char* bytes = cell_bytes(cell);
    int limit = Maxvars - cell;
    int word = 0, pos = 0;
    std::memset(bytes, 0, 4);
    // Any character that is not white will do: a blank at the very start must not pass for the
    // second of a run, since later blanks of a run are dropped.
    int prev = '0';
    for (;;) {
        int c = literal ? macro_next_char_a() : gtch();
        if (literal && last_char_was_pass_blank()) continue;
        if (macro_is_white(c) && macro_is_white(prev)) continue;
        if (c == ';') break;
        if (c == '&') {
            // A character given by its number, cut to 8 bits: 65 and 321 both store "A". The test
            // for runs saw the "&", so blanks given by number are kept even side by side.
            c = integral_value(read_macro_value()) & 0xFF;
        } else if (c == '.' && macro_peek_char() == ',') {
            // A bare ";" ends the text, so ".," stands for one inside it; this steps over the
            // comma.
            ++macro_read_ptr;
            c = ';';
        }
        bytes[4 * word + pos] = static_cast<char>(c);
        prev = c;
        if (++pos == 4) {
            pos = 0;
            // Filling the last cell is an error even if the text ends there, because the closing
            // zero needs another cell. Two cells at the end of the store hold 7 characters.
            if (++word >= limit) {
                char text[48];
                std::snprintf(text, sizeof text, "(it exceeds variable %i )", Maxvars - 1);
                error_exit("String too long", text);
            }
            std::memset(bytes + 4 * word, 0, 4);
        }
    }
    if (macroreport) {
        int words = word + 1;
        char text[96];
        std::snprintf(text, sizeof text, "Copied string into user vars. %i-%i (%i cells)", shown,
                      shown + words - 1, words);
        print_strings(text, "\n");
        numdims = target_dims;
        std::memcpy(dimis, target_subs, sizeof target_subs);
        show_variable_value(shown, absolute, cell, 0, 1);
    }
}

// safe vars|loops|ram N
void cmd_safe() {
    macro_command_entry("safe");
    int len = read_name();
    const char* kinds[] = {"vars", "loops", "ram"};
    int kind = -1;
    for (int i = 0; i < 3 && len > 0; ++i)
        if (equal_nocase(cmdname, kinds[i])) {
            kind = i;
            break;
        }
    if (kind < 0) error_exit("Must specify either vars, loops, or ram");
    int n = integral_value(read_macro_value());
    // Added as long long, since a very large N would overflow an int and could then pass the test.
    if (kind == 0 && static_cast<long long>(addatvar) + n >= Maxvars)
        error_exit("Only", int_to_str(Maxvars - addatvar), "vars. available");
    if (kind == 1 && static_cast<long long>(file_loop_base) + n >= Maxloop)
        error_exit("Only", int_to_str(Maxloop - file_loop_base - 1), "loops available");
    if (kind == 2 && macro_heap_free_bytes() < n)
        error_exit("Only", int_to_str(macro_heap_free_bytes()), "bytes available");
}

// private N
void cmd_private() {
    macro_command_entry("private");
    if (peek_nonblank() != ';') {
        int n = integral_value(read_macro_value());
        if (n < 0) error_exit("Can't set private variables to less than 0");
        set_input_var_shift(n);
    }
    char text[240];
    std::snprintf(text, sizeof text, "%i private variables in %s (var. shift=%i)",
                  input_var_shift(), input_name(), addatvar);
    print_strings(text, "\n");
}

// var [; | - [N] | = N name... | : names... | / | $ | reference [*]]
void cmd_var() {
    macro_command_entry("var");
    int as_bits = 0, as_string = 0;
    for (;;) {
        // The switch has to see a "$" itself and not its expansion. "/" and "$" set a flag and go
        // round again, so both can stand before a reference, in either order.
        int saved = ignore_dollars;
        ignore_dollars = 1;
        int c = peek_nonblank();
        ignore_dollars = saved;
        switch (c) {
        case ';':
            gtch();
            list_named_variables();
            return;
        case '\\':
            var_page_settings();
            return;
        case '+':
        case '!':
            // The mark is still unread here; var_graph_xy consumes it and tells "+" from "!" by
            // it.
            var_graph_xy();
            // the graph page stays open: what was drawn must have reached its file
            svg_check_document(svg_graph_doc);
            return;
        case '|':
            var_graph_xyz();
            svg_check_document(svg_graph_doc);
            return;
        case '&':
            gtch();
            regress_arrays();
            return;
        case '-':
            gtch();
            dename_variables();
            return;
        case '=':
            gtch();
            name_variables_numbered();
            return;
        case ':':
            gtch();
            name_variables_sequential();
            return;
        case '/':
            gtch();
            as_bits = 1;
            continue;
        case '$':
            ignore_dollars = 1;
            gtch();
            ignore_dollars = saved;
            as_string = 1;
            if (peek_nonblank() == ';')
                error_exit("Must specify number of variable to display as string");
            continue;
        default:
            break;
        }
        break;
    }
    show_matched_varname = 1;
    int n = read_macro_integer();
    int shown = n;
    // A variable found by name already has its place in the store, whereas a plain number counts
    // from the private shift.
    if (!matched_varname) n += addatvar;
    show_matched_varname = 0;
    if (n >= Maxvars) report_variable_limit();
    int cell = read_variable_reference(n);
    if (cell >= Maxvars) report_variable_limit();
    int given = numdims;
    // Fewer subscripts than dimensions select a part of the array: one subscript on a 3x4 array
    // shows a row of 4. dimdepth tells the listings how many entries of dimis are set.
    if (macprotmod && var_dims(n) > given) {
        dimdepth = given;
        if (peek_nonblank() == '*') {
            gtch();
            if (as_bits) error_exit("Cannot save in matrix form using bits");
            dump_array_as_setarray(shown, n);
            return;
        }
        show_variable_value(shown, n, cell, as_bits, as_string);
        show_array_values(shown, n, as_bits, as_string);
        return;
    }
    show_variable_value(shown, n, cell, as_bits, as_string);
}

}  // namespace zem
