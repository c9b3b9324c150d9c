// Named expressions of the macro language: numbers, statistics and user variables — powers,
// logarithms, combinations, bit counts, random integers, the statistics of user arrays,
// interpolation, the Spearman correlation and the facts about the user variables.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "consensus/group_compat.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/settings_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "likelihood/interpolate.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_expand.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/named_rows.h"
#include "macro/named/numeric_helpers.h"
#include "macro/named/spearman.h"

namespace zem {

int read_variable_argument(bool bracket) {
    // The test short-circuits: when bracket is false nothing is read, and the input must already
    // stand at the variable.
    if (bracket && read_nonblank() != '[') error_exit("Need opening brackets");
    // The destructor lowers the flag however the function is left, including when an error unwinds
    // out of the reading below. Otherwise later reads would run with the flag still up.
    struct marker_reset {
        ~marker_reset() { show_matched_varname = 0; }
    } reset;
    show_matched_varname = 1;
    int v = read_macro_integer();
    // A number counts from the run file's base, a name does not: with addatvar at 100, a typed 7
    // becomes variable 107. matched_varname must be looked at before anything else is read.
    if (!matched_varname) v += addatvar;
    show_matched_varname = 0;
    // A typed negative number can still be negative after the base is added: -12 with a base of 10
    // gives -2.
    if (v < 0) error_exit("No variable", int_to_str(v));
    check_variable_number(v);
    return v;
}

static double num_expr_power() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    double x = read_macro_value();
    double y = read_macro_value();
    expect_closing_bracket();
    // Zero to a power of zero or less is refused, although std::pow would return 1 for 0 to the 0.
    // A negative base needs a whole exponent: -8 to the 2 passes, while -8 to the 0.5 has no real
    // result.
    if ((x == 0 && y <= 0) || (x < 0 && y != std::floor(y))) error_exit("Can't calculate power");
    return std::pow(x, y);
}

static double read_one_bracketed_value() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    double x = read_macro_value();
    expect_closing_bracket();
    return x;
}

static const char* value_as_g(double x) {
    // The buffer is static and overwritten by each call, so the pointer should be used before the
    // next one; two calls in a single message would show the same number twice.
    static char text[40];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

static double num_expr_log() {
    double x = read_one_bracketed_value();
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values; x <= 0 would let it through.
    if (!(x > 0)) error_exit("Cannot do natural logarithm of", value_as_g(x));
    return std::log(x);
}

static double num_expr_logten() {
    double x = read_one_bracketed_value();
    if (!(x > 0)) error_exit("Cannot do logarithm of", value_as_g(x));
    return std::log10(x);
}

static double num_expr_exp() {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    double x = read_macro_value();
    expect_closing_bracket();
    // No range is imposed: beyond about 709 the result no longer fits a double and comes back as
    // infinity.
    return std::exp(x);
}

static double num_expr_neper() { return 2.718281828459045; }

static double num_expr_combin() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    int x = read_macro_integer();
    int y = read_macro_integer();
    expect_closing_bracket();
    // X is the number taken and Y the pool, so 2 from 5 passes and 5 from 2 is refused.
    if (y < x || x < 0) error_printf("Combinatorial: %i taken from %i ?", x, y);
    // Taking nothing can be done in one way, which is answered here without calling
    // binomial_coefficient.
    if (x == 0) return 1;
    return binomial_coefficient(x, y);
}

static double num_expr_numbits() {
    double x = read_one_bracketed_value();
    // The value is reduced to its low 32 bits first, so higher bits do not count: 7 gives 3.
    return bit_count(static_cast<uint32_t>(low_32_bits(x)));
}

static double num_expr_getrandom() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    int a = read_macro_integer();
    int b = read_macro_integer();
    expect_closing_bracket();
    if (a < 0 || b < 0) error_exit("Give number");
    // The limits may be given in either order; sorting them keeps hi - lo from going negative,
    // which would turn into a huge unsigned range below.
    int lo = a < b ? a : b, hi = a < b ? b : a;
    // The extra 1 makes the upper limit reachable: "getrandom[3 8]" draws 0 to 5 and adds 3. It is
    // added in 64 bits, so the range 0 to 2147483647 does not wrap. Equal limits leave a range of
    // 1 and return that number.
    return static_cast<double>(lo + macro_random_below(static_cast<uint64_t>(hi - lo) + 1));
}

static double num_expr_stddev() {
    int v = read_variable_argument(true);
    long long n;
    if (peek_nonblank() == ']') {
        // With N omitted the size has to come from the array, so exactly one dimension is
        // required. With N given, V may be any variable and the N cells from it on are used.
        if (var_dims(v) != 1) error_exit("Expression \"stddev\" takes 1-dim variaable as agument");
        n = var_dim_size(v, 0);
    } else {
        n = read_macro_integer();
        if (n < 0) error_exit("Cannot take the standard deviation of", int_to_str(n), "values");
    }
    // cells v to v+n-1 must lie in the store: n = Maxvars - v is the most the message allows
    if (v + n > Maxvars)
        error_exit("Variable", int_to_str(v), "can have only", int_to_str(Maxvars - v), "values");
    expect_closing_bracket();
    // The mark hands the scratch back when the function returns or an error unwinds through it, so
    // no release call is needed below.
    low_scratch_mark mark;
    double* x = ram_low_array<double>(static_cast<uint64_t>(n > 0 ? n : 1));
    mark.keep(x);
    // The values are copied last to first. The order does not matter to the formula, but it fixes
    // the order of the floating-point sums, and changing it can alter the last digits of the
    // result.
    for (long long i = 0; i < n; ++i) x[n - 1 - i] = cell_value(static_cast<int>(v + i));
    return stddev_of_values(x, static_cast<int>(n));
}

// The size of the first dimension of v; a variable without one is a single value.
static int first_dimension_size(int v) { return var_dims(v) ? static_cast<int>(var_dim_size(v, 0)) : 1; }

static void add_variable_name_piece(char* text, size_t size, int v) {
    if (usvarname && usvarname[v]) {
        // The piece is appended at the current end of the text and limited to the space left, so
        // the caller must pass an already terminated string. An unnamed variable adds nothing.
        size_t used = std::strlen(text);
        std::snprintf(text + used, size - used, "(%s) ", usvarname[v]);
    }
}

static double fold_named_statistic(char letter) {
    int v = read_variable_argument(true);
    // A variable without dimensions counts as size 1, so the tests below allow it no shift but 0
    // and no count above 1.
    int size = first_dimension_size(v);
    int shift = 0;
    if (peek_nonblank() == '+') {
        gtch();
        shift = read_macro_integer();
        // At least one value must remain after the shift: an array of 10 takes shifts up to 9.
        if (shift < 0 || shift >= size) {
            char text[400];
            std::snprintf(text, sizeof text, "Cannot shift %i values of variable %i ", shift, v);
            add_variable_name_piece(text, sizeof text, v);
            size_t used = std::strlen(text);
            std::snprintf(text + used, sizeof text - used, "(only 1-%i are possible)", size - 1);
            error_exit(text);
        }
    }
    // -1 stands for all the values left after the shift, and fold_array_values understands it in
    // the same sense. A count of 0 is a different request and folds nothing.
    int count = -1;
    if (peek_nonblank() != ']') {
        // The slash is optional, so "maxval[v /3]" and "maxval[v 3]" ask for the same three
        // values.
        if (peek_nonblank() == '/') gtch();
        count = read_macro_integer();
        if (count < 0) error_exit("Cannot take", int_to_str(count), "values");
        // The shift uses up part of the array: with size 10 and shift 4 there are 6 values left,
        // so a count of 6 passes and 7 is refused.
        if (size - shift < count) {
            char text[400];
            std::snprintf(text, sizeof text, "Variable %i ", v);
            add_variable_name_piece(text, sizeof text, v);
            size_t used = std::strlen(text);
            if (shift == 0)
                std::snprintf(text + used, sizeof text - used, "has only %i entries", size);
            else
                std::snprintf(text + used, sizeof text - used, "shifted %i places has only %i entries left",
                              shift, size - shift);
            error_exit(text);
        }
    }
    expect_closing_bracket();
    if (!var_dims(v) && v + shift + (count < 0 ? 1 : count) > Maxvars)
        error_exit("Variable", int_to_str(v), "can have only", int_to_str(Maxvars - v), "values");
    // The variable number is also its first cell, hence v twice. The 0 marks the outermost call,
    // which resets the shared accumulator. For an array of several dimensions, shift and count
    // select entries of the first one, and each is folded whole.
    return fold_array_values(v, v, letter, 0, shift, count);
}

static double num_expr_maxval() { return fold_named_statistic('a'); }
static double num_expr_minval() { return fold_named_statistic('i'); }
static double num_expr_meanval() { return fold_named_statistic('e'); }
// 'a', 'i' and 'e' are modes that fold_array_values tests for; 'u' matches none of them and so
// falls through to the plain sum, without the final division that 'e' gets.
static double num_expr_sumval() { return fold_named_statistic('u'); }

static double num_expr_spearman() { return spearman_correlation(); }

static double num_expr_intpol() {
    if (nofloats) error_exit("Interpolation requires that floating point is enabled!");
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    user_array_ref r = read_user_array_ref(false);
    // A reference to a single cell counts as one value and is then turned away by the minimum of
    // 2. One row of a larger array has one dimension left and is accepted.
    int n = r.dims_left > 0 ? array_ref_extent(r, 0) : 1;
    int first = r.dims_left > 0 ? r.first : r.cell;
    if (r.dims_left > 1) error_exit("Interpolation needs a one-dimensional array");
    if (n < 2) error_exit("Interpolation needs at least 2 values");
    // The last cell read is first + n - 1, so first + n may equal Maxvars but not exceed it.
    if (first < 0 || first + n > Maxvars) report_variable_limit();
    double x = read_macro_value();
    expect_closing_bracket();
    // The array is read in place through a pointer into the variable store, which is why its whole
    // extent was checked against Maxvars beforehand.
    return interpolate_at(usvar + first, n, x);
}

static double num_expr_allvars() { return highest_varname; }
static double num_expr_maxvars() { return Maxvars - 1; }
static double num_expr_freevars() { return free_variable_cells(); }

static double num_expr_varsize() {
    if (!macprotmod) error_exit("Variable \"varsize\" valid only in macro protection mode");
    // This name takes its variable without brackets, so false is passed and the input must stand
    // directly at V.
    int v = read_variable_argument(false);
    // A plain variable gives 0 here, not the 1 that first_dimension_size reports, so a macro can
    // tell it from an array of one value.
    return var_dims(v) ? var_dim_size(v, 0) : 0;
}

// A character that ends a variable name read by "isdefd" (those that end an operand's word).
static bool isdefd_name_ends(int c) {
    // The first test also catches the null character, which strchr would otherwise find at the end
    // of the list, and negative codes.
    return c <= 32 || std::strchr("|!&()*+-/@;<=>[]{}',:\"", c) != nullptr;
}

static double num_expr_isdefd() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    char name[501];
    int n = 0;
    // The name is gathered as raw characters and not through the value readers, because it may
    // well be undefined, which is the very question being asked.
    int c = read_nonblank();
    // The limit of 500 leaves room in the buffer for the closing null.
    while (!isdefd_name_ends(c) && n < 500) {
        name[n++] = static_cast<char>(c);
        c = macro_get_char_no_quotes();
    }
    name[n] = 0;
    // The character that ended the name is put back, since it is normally the bracket that the
    // next call expects.
    if (isdefd_name_ends(c)) ungtch();
    expect_closing_bracket();
    // Variable numbers start at 0, so 0 counts as found and a negative result means that no such
    // name exists.
    return lookup_variable_name(name) >= 0 ? 1 : 0;
}

static double num_expr_listsize() { return listsize; }

// The null row ends the table and must remain last; new names go above it with their help text and
// handler.
const named_expression_row named_rows_numeric[] = {
    {"power", "power[X Y]: X to the power Y", num_expr_power},
    {"log", "log[X]: natural logarithm of X", num_expr_log},
    {"logten", "logten[X]: logarithm of X to base 10", num_expr_logten},
    {"exp", "exp[X]: e to the power X", num_expr_exp},
    {"neper", "the number e (2.718281828459045)", num_expr_neper},
    {"combin", "combin[X Y]: number of ways to take X items from Y", num_expr_combin},
    {"numbits", "numbits[X]: number of set bits of the 32-bit value X", num_expr_numbits},
    {"getrandom", "getrandom[A B]: random integer from A to B, both included", num_expr_getrandom},
    {"stddev", "stddev[V N]: sample standard deviation of the first N values of V (all when N omitted)",
     num_expr_stddev},
    {"maxval", "maxval[V +S /N]: largest of N values of V from S on (+S and N optional)", num_expr_maxval},
    {"minval", "minval[V +S /N]: smallest of N values of V from S on (+S and N optional)", num_expr_minval},
    {"meanval", "meanval[V +S /N]: mean of N values of V from S on (+S and N optional)", num_expr_meanval},
    {"sumval", "sumval[V +S /N]: sum of N values of V from S on (+S and N optional)", num_expr_sumval},
    {"spearman",
     "[ A B N ]\n      return Spearman correlation of variables A-B, for the first\n      N pairs of "
     "values (if N omitted, all values in A,B). If A, B\n      followed by \"*R\", permute values R "
     "times (using current random\n      seed), and return proportion of permutations with absolute "
     "value\n      of correlation equal to or greater than observed. Using \">R\" or\n      \"<R\" "
     "instead of \"*\", returns proportion of permutations\n      with a larger or smaller value, "
     "respectively. The arrays A, B\n      can be shifted, trimmed or limited as in the \"var+\" option",
     num_expr_spearman},
    {"intpol", "intpol[A X]: value of the one-dimensional array A at the real position X", num_expr_intpol},
    {"allvars", "number of variables named so far", num_expr_allvars},
    {"maxvars", "largest variable number (number of variables minus 1)", num_expr_maxvars},
    {"freevars", "number of variables not yet used", num_expr_freevars},
    {"varsize", "varsize V: size of the first dimension of variable V (0 when no array)", num_expr_varsize},
    {"isdefd", "isdefd[name]: 1 when a user variable of that name is defined, else 0", num_expr_isdefd},
    {"listsize", "number of values written by the last list-producing name or command", num_expr_listsize},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
