// The regression of two user arrays ("var &") with optional weights, the readers of an X-Y
// pair of arrays (shifts, trims, limits) and of one vector, and the named expressions that
// give the last regression's intercept, slope and correlation.
#include "consensus/group_compat.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_store.h"
#include <cmath>
#include <cstdio>

namespace zem {

// Turns array operands in the command text into a straight line Y = a + b*X. Operands travel
// between the functions as the index of their first cell plus a count, with -1 for an operand that
// was not given. regress_arrays reads X and Y, then optional weights after "*", then an optional
// count; the calls consume the text as they go, so their order is the syntax. Its results stay in
// the shared last_correl_ variables, which the functions at the end return to expressions.
int SVG_x_ray_shift = 0;

// Cuts an array by its modifiers: "+k" skips the first k cells, "-k" drops the last k and "/k"
// takes k values. With 10 cells, "+2 -3" gives 5 values from the third cell on, and "+2 /4" gives
// 4. A repeated modifier replaces the earlier one.
void read_xy_one(char which, int* start, int* count, int* full, bool* limited) {
    user_array_ref r = read_user_array_ref(false);
    if (r.dims_left != 1)
        error_exit(which == 'X'   ? "X-Y data for graphs must be one-dimensional arrays"
                   : which == 'Y' ? "X-Y data for graphs/correlations must be one-dimensional arrays"
                                  : "XYZ data for graphs/correlations must be one-dimensional arrays");
    *full = array_ref_extent(r, 0);
    // A limit of -1 means none was given, so "/0" still counts as a limit and ends at the "No
    // values to use" error.
    int shift = 0, trim = 0, limit = -1;
    *limited = false;
    for (;;) {
        int c = peek_nonblank();
        if (c != '+' && c != '-' && c != '/') break;
        gtch();
        double v = read_macro_value();
        // Tested before the cast, since converting a double outside the range of int is undefined;
        // a NaN fails the floor comparison. Zero is accepted.
        if (v < 0 || v != std::floor(v) || v > 2147483647.0)
            error_printf("%c limit (%c) must be followed by a positive number", which, c);
        int k = static_cast<int>(v);
        if (c == '+') shift = k;
        if (c == '-') {
            if (limit >= 0) error_printf("Can't indicate %c limit with - and /", which);
            trim = k;
        }
        if (c == '/') {
            if (trim) error_printf("Can't indicate %c limit with - and /", which);
            limit = k;
        }
        *limited = true;
    }
    // Reading Y leaves this alone, and an X without "+" sets it back to 0.
    if (which == 'X') SVG_x_ray_shift = shift;
    // Shift and trim may each be as large as an int: the count is worked out in 64 bits.
    long long n = static_cast<long long>(*full) - shift - trim;
    if (limit >= 0) {
        if (limit > n) error_printf("As limited, array %c does not have %i values", which, limit);
        n = limit;
    }
    if (n <= 0) error_printf("No values to use in array %c as limited", which);
    check_vector_in_store(r.first, *full);
    *start = r.first + shift;
    *count = static_cast<int>(n);
}

void read_xy_arrays(int* x_start, int* y_start, int* n) {
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
    int xs, xn, xfull, ys, yn, yfull;
    bool xlim, ylim;
    read_xy_one('X', &xs, &xn, &xfull, &xlim);
    // The ";" is only peeked at and stays in the input; callers recognise a missing Y by the start
    // of -1.
    if (peek_nonblank() == ';') {
        *x_start = xs;
        *y_start = -1;
        *n = xn;
        return;
    }
    read_xy_one('Y', &ys, &yn, &yfull, &ylim);
    *x_start = xs;
    *y_start = ys;
    *n = xn < yn ? xn : yn;
    if (xn != yn) {
        char text[200];
        int used = std::snprintf(text, sizeof text, "%i values will be used (X-Y have dimensions %i-%i)",
                                 *n, xfull, yfull);
        // The second text starts over the first one's terminating null; both fit in 200 characters
        // even with the longest int values.
        if (xlim || ylim)
            std::snprintf(text + used, sizeof text - used,
                          ",\nand they have been relimited to %i-%i values", xn, yn);
        warn_user(text);
    }
}

// A longer vector only draws a warning, while a shorter one is an error: for n = 50, 60 cells pass
// and 40 do not. A negative n accepts any length.
void read_vector_variable(int* start, int n) {
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
    user_array_ref r = read_user_array_ref(false);
    if (r.dims_left != 1) error_exit("Name/number of one-dimensional array expected");
    int size = array_ref_extent(r, 0);
    char text[120];
    if (n >= 0 && n < size) {
        std::snprintf(text, sizeof text, "%i values will be used (vector has %i values)", n, size);
        warn_user(text);
    }
    if (size < n) error_printf("At least %i values expected, vector has %i", n, size);
    check_vector_in_store(r.first, size);
    *start = r.first;
}

// The name of the variable whose first cell is `start`, or its number.
void print_regression_operand(int start, const char* named, const char* numbered) {
    // Both parameters serve as formats: named must hold one %s and numbered one %i.
    char text[300];
    if (usvarname && usvarname[start])
        std::snprintf(text, sizeof text, named, usvarname[start]);
    else
        std::snprintf(text, sizeof text, numbered, start);
    print_strings(text);
}

void regress_arrays() {
    int xs, ys, n;
    read_xy_arrays(&xs, &ys, &n);
    if (ys < 0) error_exit("Must give two variables to regress");
    int ws = -1;
    if (peek_nonblank() == '*') {
        gtch();
        // The weights must cover the whole X-Y count, even if a smaller count follows in the
        // command.
        read_vector_variable(&ws, n);
    }
    if (peek_nonblank() != ';') {
        int k = read_macro_integer();
        if (k < 0) error_exit("Cannot regress a negative number of values");
        if (k > n) error_printf("Cannot regress %i values (only %i available in the arrays)", k, n);
        n = k;
    }
    // Fewer than two pairs, or a constant X or Y, leave the line undefined: refused rather
    // than printing and storing results that are not numbers.
    if (n < 2) error_exit("Cannot regress fewer than 2 values");
    char* mark = ram_low_mark();
    double* x = ram_low_array<double>(n);
    double* y = ram_low_array<double>(n);
    double* w = ws >= 0 ? ram_low_array<double>(n) : nullptr;
    for (int i = 0; i < n; ++i) {
        x[i] = cell_value(xs + i);
        y[i] = cell_value(ys + i);
    }
    if (w) {
        double top = 0;
        for (int i = 0; i < n; ++i) {
            w[i] = cell_value(ws + i);
            // The reported cell is an offset from the first weight, not a variable number.
            if (w[i] < 0) {
                ram_release_low(mark);
                error_printf("Can't regress with negative weights (check cell %i)", i);
            }
            if (w[i] > top) top = w[i];
        }
        // A common factor cancels out of the line and of r, so weights 2 and 4 can become 0.5 and
        // 1.
        if (top > 1)
            for (int i = 0; i < n; ++i) w[i] /= top;
    }
    double sw = 0, swx = 0, swy = 0, swxy = 0, swxx = 0;
    for (int i = 0; i < n; ++i) {
        double wi = w ? w[i] : 1.0;
        sw += wi;
        swx += wi * x[i];
        swy += wi * y[i];
        swxy += wi * x[i] * y[i];
        swxx += wi * x[i] * x[i];
    }
    // Written as a negation so that a NaN sum is refused too.
    if (!(sw > 0)) {
        ram_release_low(mark);
        error_exit("Cannot regress with all weights 0");
    }
    double mx = swx / sw, my = swy / sw, ssx = 0, ssy = 0;
    for (int i = 0; i < n; ++i) {
        double wi = w ? w[i] : 1.0;
        ssx += wi * (x[i] - mx) * (x[i] - mx);
        ssy += wi * (y[i] - my) * (y[i] - my);
    }
    ram_release_low(mark);
    if (!(ssx > 0)) error_exit("Cannot regress: all X values are equal");
    if (!(ssy > 0)) error_exit("Cannot regress: all Y values are equal");
    print_strings("Correlation of ");
    print_regression_operand(xs, "%s (X) and ", "variable %i (X) and ");
    print_regression_operand(ys, "%s", "variable %i");
    print_strings(" (Y)");
    if (w) {
        print_strings(" (weighted by ");
        print_regression_operand(ws, "%s)", "var. %i)");
    }
    print_strings(": \n");
    // Both denominators are the same quantity in exact arithmetic but may round differently. For X
    // 1, 2, 3 and Y 2, 4, 7 the slope is (31 - 26) / 2 = 2.5 and the intercept 4.3333 - 5 =
    // -0.6667.
    double b = w ? (swxy - swy * swx / sw) / (swxx - swx * swx / sw)
                 : (swxy - swy * swx / sw) / ssx;
    double a = my - b * mx;
    double r = b * std::sqrt(ssx / ssy);
    // Stored only after every check has passed, so a refused regression keeps the previous
    // results.
    last_correl_b = b;
    last_correl_a = a;
    last_correl_r = r;
    print_formatted("    Y=%.6f%+.6f*X", a, b);
    print_formatted(" (r=%.6f)\n", r);
}

// Has the sign of the slope, and full double precision rather than the six printed decimals.
double expr_regr() { return last_correl_r; }
double expr_regalfa() { return last_correl_a; }
double expr_regbeta() { return last_correl_b; }

}  // namespace zem
