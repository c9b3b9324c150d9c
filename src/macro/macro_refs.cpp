// References to user variables: the subscripts and ranges after a variable (every pointer
// cell followed is checked against the store), the quote and dollar references the expander
// replaces, local formats, and the texts of cell values for expansions and listings.
#include "macro/macro_refs.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include <cctype>
#include <cmath>
#include <cstring>

namespace zem {

// Turns the text after a variable into a cell number of the store, and cell values back into text.
// A quote or dollar reference goes through read_expansion_reference, which finds the variable, and
// then read_variable_reference, which walks the subscripts one dimension at a time. The walk
// leaves its subscripts in dimis and numdims and a range in dim_range_start, dim_range_is and
// separator_is. format_range_text reads these together with last_reference_var, so it has to run
// before another reference is read.
char local_frmt_string[16] = "";
int makedollars = 0;
int last_reference_var = 0;
int have_local_format = 0;

const char* last_reference_word() { return last_operand_word(); }

[[noreturn]] static void no_such_cell() { error_exit("Variable does not exist"); }

// The cell a pointer cell holds, which must be a cell of the store.
static int follow_pointer_cell(long long cell) {
    // Range-checked while still 64 bits wide; if narrowed first, a large value could wrap into the
    // valid range and reach an unrelated cell.
    long long p = cell_as_number(static_cast<int>(cell));
    if (p < 0 || p >= Maxvars) no_such_cell();
    return static_cast<int>(p);
}

// Adds a subscript to the current cell, then takes the value of the cell reached as the start of
// the next dimension. With v = 10 and [2,3], cell 12 is read; if it holds 40, the result is cell
// 43. Without an opening bracket, v itself is returned.
int read_variable_reference(int v) {
    if (v >= Maxvars) error_exit("No variable number", int_to_str(v));
    if (v < 0) no_such_cell();
    dim_range_is = 0;
    int c = gtch();
    if (c != '[') {
        ungtch();
        numdims = 0;
        return v;
    }
    long long cell = v;
    // Collected locally because a subscript may hold a reference of its own, which overwrites
    // dimis and numdims; they are copied out at the closing bracket.
    int subs[MAX_VAR_DIMS];
    for (int k = 0;; ++k) {
        if (k >= MAX_VAR_DIMS) error_exit("Variables cannot have more than", "5", "dimensions");
        int value = integral_value(read_macro_value());
        if (value < 0) no_such_cell();
        cell += value;
        // Tested after each addition, so cell lies inside the store whenever it is read as a
        // pointer.
        if (cell >= Maxvars) no_such_cell();
        // A scalar has no dimension to subscript (arrays are checked before each further one).
        if (macprotmod && k == 0 && var_dims(v) == 0)
            error_exit("Variable", int_to_str(v), "has only", "0", "dimensions");
        if (macprotmod && static_cast<uint32_t>(value) >= var_dim_size(v, k)) {
            int size = static_cast<int>(var_dim_size(v, k));
            error_printf("Variable %i has only %i values (0-%i) for dimension %i", v, size,
                         size - 1, k);
        }
        subs[k] = value;
        c = read_nonblank();
        bool another = false;
        while (!another) {
            if (c == '-') {
                if (!macprotmod) error_exit("Ranges valid only under macro protected mode");
                if (var_dims(v) != k + 1)
                    error_exit("Ranges are valid only for the last dimension");
                // [2-6 &44] returns the cell of value 2 and leaves dim_range_start 2, dim_range_is
                // 6 and separator_is 44. The inner loop then goes round again with the character
                // after the range.
                dim_range_start = value;
                dim_range_is = integral_value(read_macro_value());
                separator_is = ' ';
                c = read_nonblank();
                if (c == '&') {
                    separator_is = integral_value(read_macro_value());
                    if (separator_is < 1 || separator_is > 255)
                        error_exit("Separator code must be 1 to 255");
                    c = read_nonblank();
                }
                continue;
            }
            if (c == ',') {
                if (read_nonblank() == ']') error_exit("Unexpected closing bracket, ]");
                ungtch();
                another = true;
                break;
            }
            if (c == ']') {
                for (int i = 0; i <= k; ++i) dimis[i] = subs[i];
                numdims = k + 1;
                return static_cast<int>(cell);
            }
            // With no separator the character starts the next subscript, so [1 2] reads as [1,2].
            // The continuation references of format_range_text rely on this.
            ungtch();
            another = true;
        }
        if (macprotmod && var_dims(v) <= k + 1)
            error_exit("Variable", int_to_str(v), "has only", int_to_str(var_dims(v)),
                       "dimensions");
        cell = follow_pointer_cell(cell);
    }
}

int read_expansion_reference(int quote) {
    makedollars = 0;
    show_matched_varname = 1;
    double x = read_macro_value();
    // Copied at once, since the operands of the subscripts go through read_macro_value too and may
    // change it.
    int matched = matched_varname;
    show_matched_varname = 0;
    if (quote == '$' && last_operand_unfound) {
        makedollars = 1;
        return -1;
    }
    int n;
    if (matched) {
        n = static_cast<int>(x);
    } else {
        n = integral_value(x);
        if (n < 0) error_exit("No variable", int_to_str(n), "!");
        // A plain number is shifted into the numbering of the current source: with addatvar 100, 3
        // means variable 103. The sign is tested before the shift, which could make a negative
        // number look valid. A matched name is used without a shift.
        n += addatvar;
    }
    // Set after the subscripts, which may hold references of their own.
    int cell = read_reference_indexes(n, quote);
    last_reference_var = n;
    return cell;
}

int read_reference_indexes(int var, int quote) {
    if (var >= Maxvars) error_exit("No variable number", int_to_str(var));
    // The operand just read may have left subscripts or a range behind, which a reference without
    // brackets would otherwise inherit.
    numdims = 0;
    dim_range_is = 0;
    int c = read_nonblank();
    if (c == quote) return var;
    ungtch();
    if (c != '[') return var;
    int cell = read_variable_reference(var);
    if (read_nonblank() != quote) error_exit("Expression must end and start with the same symbol");
    return cell;
}

// A number of digits for a width or a count of decimals, kept below a bound.
static long read_format_number(int* c) {
    long n = 0;
    // Digits past the bound are still consumed but no longer counted, so n stays below 10,000,000
    // and cannot overflow.
    while (std::isdigit(*c)) {
        if (n < 1000000) n = n * 10 + (*c - '0');
        *c = gtch();
    }
    return n;
}

// Builds a printf format: +-8.2 gives %+-8.2lf, or %+-8i when nofloats is set. A missing width
// counts as 1, missing decimals as macfloat_precision, and a point without digits as 0. The letter
// or bracket that ends the format is put back.
void read_local_format() {
    int c = gtch();
    bool plus = false, left = false;
    if (c == '+') {
        plus = true;
        c = gtch();
    }
    if (c == '-') {
        left = true;
        c = gtch();
    }
    long width = std::isdigit(c) ? read_format_number(&c) : 1;
    long decimals = macfloat_precision;
    if (c == '.') {
        c = gtch();
        decimals = read_format_number(&c);
    }
    if (!(std::isalpha(c) || c == '(')) error_exit("Incorrect variable conversion");
    ungtch();
    // A value can take 309 digits before the point: the whole text must fit the splice buffer.
    if (width >= STR_SPACE_SIZE - 1 || (!nofloats && decimals + 312 >= STR_SPACE_SIZE - 1))
        error_exit("Local format too wide (its text could not fit in 8500 characters)");
    // Width and decimals of four digits each, as in %+-1234.1234lf, take 14 characters plus the
    // end mark; bounds that let in longer numbers need a larger local_frmt_string.
    const char* sign = plus ? "+" : "";
    const char* align = left ? "-" : "";
    if (nofloats)
        std::snprintf(local_frmt_string, sizeof local_frmt_string, "%%%s%s%lii", sign, align,
                      width);
    else
        std::snprintf(local_frmt_string, sizeof local_frmt_string, "%%%s%s%li.%lif", sign, align,
                      width, decimals);
    have_local_format = 1;
}

static bool prints_as_integer(double v) {
    // 3.0 is printed as 3, while -3 and 2.5 go through float_format. The upper bound keeps the
    // cast to int in format_cell_text within range.
    return v >= 0 && v <= 2147483647.0 && v == std::trunc(v);
}

int format_cell_text(int cell, char* out, size_t size, bool listing) {
    double v = cell_value(cell);
    int n;
    // The argument must match the conversion read_local_format wrote, an int for %i and a double
    // for %lf, so nofloats may not change between the two calls.
    if (!listing && have_local_format) {
        if (nofloats)
            n = std::snprintf(out, size, local_frmt_string, iusvar[cell]);
        else
            n = std::snprintf(out, size, local_frmt_string, v);
    } else if (listing && nofloats) {
        n = std::snprintf(out, size, "%i", iusvar[cell]);
    } else if (prints_as_integer(v)) {
        n = std::snprintf(out, size, "%i", static_cast<int>(v));
    } else {
        n = std::snprintf(out, size, float_format, v);
    }
    return n < 0 ? 0 : (n >= static_cast<int>(size) ? static_cast<int>(size) - 1 : n);
}

int format_range_text(int cell, char* out, size_t size) {
    int a = dim_range_start, b = dim_range_is;
    int count = b < a ? 1 : b - a + 1;
    int len = 0;
    char value[400];
    for (int i = 0; i < count; ++i) {
        if (static_cast<long long>(cell) + i >= Maxvars) no_such_cell();
        int vlen = std::snprintf(value, sizeof value, float_format, cell_value(cell + i));
        if (vlen < 0) vlen = 0;
        if (vlen >= static_cast<int>(sizeof value)) vlen = static_cast<int>(sizeof value) - 1;
        if (i > 0) out[len++] = static_cast<char>(separator_is);
        std::memcpy(out + len, value, static_cast<size_t>(vlen));
        len += vlen;
        bool more = i + 1 < count;
        // Room is kept for one more value and the continuation reference (at most 160).
        bool long_now = len > 8350 || len + 400 + 161 > static_cast<int>(size);
        // Stops early when the buffer fills up. With addatvar 0, variable 12, first subscript 3,
        // value 900 just written, a range up to 2000 and separator 44, the text ends in '12[ 3
        // 901-2000 &44 ]'.
        if (!more || !long_now) continue;
        // the rest as a new reference, read in turn
        char cont[160];
        int v = last_reference_var;
        int m;
        // By number, which reads back shifted by the same private offset; a variable below
        // the offset (named by the caller of this file) can only be named, and its name finds
        // it as long as no newer variable shares it.
        if (v >= addatvar || !usvarname[v])
            m = std::snprintf(cont, sizeof cont, "'%i[ ", v - addatvar);
        else
            m = std::snprintf(cont, sizeof cont, "'%.60s[ ", usvarname[v]);
        for (int k = 0; k + 1 < numdims; ++k)
            m += std::snprintf(cont + m, sizeof cont - static_cast<size_t>(m), " %i", dimis[k]);
        m += std::snprintf(cont + m, sizeof cont - static_cast<size_t>(m), " %i-%i ", a + i + 1, b);
        if (separator_is == ' ')
            m += std::snprintf(cont + m, sizeof cont - static_cast<size_t>(m), "]'");
        else
            m += std::snprintf(cont + m, sizeof cont - static_cast<size_t>(m), " &%i ]'",
                               separator_is);
        if (m >= static_cast<int>(sizeof cont)) m = static_cast<int>(sizeof cont) - 1;
        out[len++] = static_cast<char>(separator_is);
        std::memcpy(out + len, cont, static_cast<size_t>(m));
        len += m;
        break;
    }
    out[len] = 0;
    return len;
}

char* cell_bytes(int c) {
    return nofloats ? reinterpret_cast<char*>(iusvar + c) : reinterpret_cast<char*>(usvar + c);
}

size_t cell_bytes_left(int c) {
    // With Maxvars 1000, cell 990 leaves 80 bytes of doubles or 40 of integers.
    return static_cast<size_t>(Maxvars - c) * (nofloats ? sizeof(int32_t) : sizeof(double));
}

void print_variable_cell(int cell, int as_bits, int as_string) {
    if (as_string) {
        out_str("[string] \n");
        const char* p = cell_bytes(cell);
        size_t left = cell_bytes_left(cell);
        // The store's end stops the loop as well, since a string that fills the last cells may
        // have no zero byte.
        for (size_t i = 0; i < left && p[i]; ++i) out_char(p[i]);
        out_newline();
        return;
    }
    if (as_bits) {
        long long v = nofloats ? iusvar[cell] : static_cast<long long>(usvar[cell]);
        out_str("{");
        // Lists the set bits among 0 to 29 by number: 5 prints as { 0 2}.
        for (int b = 0; b < 30; ++b)
            if (v & (1LL << b)) {
                out_char(' ');
                out_str(int_to_str(b));
            }
        out_str("}");
        return;
    }
    char text[400];
    have_local_format = 0;
    format_cell_text(cell, text, sizeof text, true);
    out_str(text);
}

void report_variable_limit() { error_exit("Only", int_to_str(Maxvars), "variables available"); }

void check_array_redimension(int v, int k) {
    int d = var_dims(v);
    // Refuses a loss of dimensions: three dimensions cannot become two, but setting three again
    // passes, as does anything with one dimension or none.
    if (d <= 1 || d <= k) return;
    print_strings("Cannot re-set array under protection mode 2\n");
    char head[80];
    if (usvarname[v])
        std::snprintf(head, sizeof head, "Var. %i (%.50s)", v, usvarname[v]);
    else
        std::snprintf(head, sizeof head, "Var. %i", v);
    error_exit(head, "has", int_to_str(d), "dimensions, not", int_to_str(k));
}

void check_array_redimension_guarded(int v, int k) {
    if (macprotmod > 1 && !dims_already_checked) check_array_redimension(v, k);
}

}  // namespace zem
