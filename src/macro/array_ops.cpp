// The array forms of "set": "set *" (fill, copy and combine arrays cell by cell), "set !"
// (the order of an array's values), "set ~" (a column), "set ^" (a square matrix), "set )"
// (rotating 3-D points) and "set :"; the operator codes and the engine they share with the
// value transfers.
#include "display/svg_output.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/array_ops.h"
#include "likelihood/numeric/mds.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_store.h"
#include "trees/random_order.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zem {

// Array commands are read into this shared state first and carried out afterwards. Each operand
// becomes a user_array_ref, and for "set *" its variable, subscript count and first cell go into
// the transtart, transdep and raytrans globals, the operator into daopis and any constants into
// transconstisy and transconstisz. operate_arrays then walks the operands together, reading its
// extents from those globals and from dimdepth, so they must all be set before the call. The
// matrix forms skip this state: they check their operands, then follow the row cells directly.
// Value transfers use the same codes through combine_into_variable.
int daopis = -1;
int transtartx, transtarty, transtartz, transdepx, transdepy, transdepz;
int raytransx, raytransy, raytransz;
int transuseconsty, transuseconstz;
double transconstisy, transconstisz;

// Reads the variable and then its subscripts, leaving both the cell they reach and the first cell
// of the array still to be worked on. Callers look at dims_left before they use first, because
// with every subscript given first is still the start of the variable.
user_array_ref read_user_array_ref(bool names_only) {
    user_array_ref r{};
    show_matched_varname = 1;
    int v = read_macro_integer();
    // The flag is copied and the request for it cleared before the subscripts are read, so what
    // they contain cannot change the answer about this operand.
    int named = matched_varname;
    show_matched_varname = 0;
    if (names_only && !named) error_exit("Arrays must be specified with names, not numbers");
    // Only numbers are shifted by addatvar; a matched name already gives the final variable
    // number.
    if (!named) v += addatvar;
    if (v < 0 || v >= Maxvars) report_variable_limit();
    r.var = v;
    r.cell = read_variable_reference(v);
    r.given = numdims;
    if (r.cell >= Maxvars) report_variable_limit();
    r.dims_left = var_dims(v) - r.given;
    r.first = v;
    // With some but not all subscripts given, the cell reached holds the number of the first cell
    // of a sub-array. For a two-dimensional variable at 10, subscript 2 reaches cell 12; if that
    // holds 40, the row starts at 40.
    if (r.given && r.dims_left > 0) {
        long long f = cell_as_number(r.cell);
        if (f < 0 || f >= Maxvars) error_exit("Variable does not exist");
        r.first = static_cast<int>(f);
    }
    return r;
}

// Dimensions are counted after the subscripts given: for a 5x7 array read with one subscript, k =
// 0 asks for dimension 1 and gives 7. k must be below dims_left.
int array_ref_extent(const user_array_ref& r, int k) {
    return static_cast<int>(var_dim_size(r.var, r.given + k));
}

// The sum is made in 64 bits so that it cannot wrap. A vector ending exactly at Maxvars passes,
// and so does an empty one.
void check_vector_in_store(long long first, long long n) {
    if (first < 0 || n < 0 || first + n > Maxvars) error_exit("Variable does not exist");
}

// Drops the fraction towards zero, 3.9 to 3 and -3.9 to -3, before the low 32 bits are taken for
// the bitwise operators.
static int32_t truncated_int(double v) { return low_32_bits(std::trunc(v)); }

// Only the low 16 bits of daopis choose the operator, so the form flags above them do not matter
// here, except for DAOP_RANDOM within code 512. Comparisons give 1 or 0, and a pattern that is no
// single code, such as the idle -1, gives 0.
double combine_values(double y, double z) {
    switch (daopis & 0xffff) {
    case 1:
        return y * z;
    case 2:
        return y / z;
    case 4:
        return y + z;
    case 8:
        return y - z;
    case 16:
        return truncated_int(y) & truncated_int(z);
    case 32:
        return truncated_int(y) | truncated_int(z);
    case 64:
        return y > z ? y : z;
    case 128:
        return y < z ? y : z;
    case 256:
        return truncated_int(y) ^ truncated_int(z);
    case 512:
        if (daopis & DAOP_RANDOM) {
            // The limit itself can be drawn: a limit of 9 makes top 10, and the remainder goes up
            // to 9. The test on top prevents a remainder by zero or by a negative number.
            long long top = static_cast<long long>(transconstisy) + 1;
            return top > 0 ? macro_random() % top : 0;
        }
        return transconstisy;
    case 1024:
        return y == z ? 1 : 0;
    case 2048:
        return y == z ? 0 : 1;
    case 4096:
        return y > z ? 1 : 0;
    case 8192:
        return y < z ? 1 : 0;
    case 16384:
        return y >= z ? 1 : 0;
    case 32768:
        return y <= z ? 1 : 0;
    default:
        return 0;
    }
}

// Finds the cell from the subscripts, then stores the value or merges it with the old contents
// under the pending operator.
void combine_into_variable(int var, const int* subs, int nsubs, double value) {
    int cell = var;
    if (nsubs > 0) {
        cell = var + subs[0];
        // Each cell reached before the last subscript holds the start of the next sub-array. With
        // var 10 and subscripts 2 and 3, cell 12 is read first; if it holds 40, the target is cell
        // 43.
        for (int k = 1; k < nsubs; ++k) cell = static_cast<int>(cell_as_number(cell)) + subs[k];
    }
    // Both -1 and 0 mean that no operator is pending, so the value simply replaces the old one.
    if (daopis <= 0) {
        store_cell_value(cell, value);
        return;
    }
    double old = cell_value(cell);
    // Code 512 answers from transconstisy and not from the arguments, so the old value is put
    // there before combine_values is called.
    transconstisy = old;
    store_cell_value(cell, combine_values(old, value));
}

// Gives count cells a starting value before values are merged into them one by one, so that
// earlier contents do not enter the result. The "op=" form leaves the cells alone because there
// the old contents are the first operand.
void combine_into_variable_checked(int cell, int count) {
    if (daopis <= 0 || (daopis & DAOP_KEEP_TARGET)) return;
    double start;
    switch (daopis & 0xffff) {
    case 1:
    // Division also starts from 1, so a first value of 4 leaves 0.25; subtraction starts from 0,
    // so a first value of 5 leaves -5.
    case 2:
        start = 1;
        break;
    case 4:
    case 8:
    case 32:
    case 256:
        start = 0;
        break;
    case 16:
        // This is 2^30 - 1, a number with its low 30 bits set, so the first "&" keeps those bits
        // of the incoming value.
        start = 1073741823.0;
        break;
    default:
        // Maximum, minimum, comparisons and fills get no starting value, so the cells keep what
        // they hold.
        return;
    }
    for (int i = 0; i < count; ++i) store_cell_value(cell + i, start);
}

// The size of the dimension being walked: dep subscripts were used up by the operand, and dimdepth
// more by the recursion.
static int engine_extent(int var, int dep) { return static_cast<int>(var_dim_size(var, dep + dimdepth)); }

// The cells first..first+count-1 of a (sub-)array lie among the variables.
static void check_cell_run(long long first, int count) {
    if (first < 0 || first + count > Maxvars) error_exit("Variable does not exist");
}

// One walk of the engine over x, y and z; with `write` unset it only checks that every row
// cell reached holds the first cell of a sub-array among the variables (under protection 1 a
// row cell may have been overwritten), so that a refusal comes before any cell is written.
static void walk_arrays(int a, int b, int c, bool write) {
    // The walk covers only what all array operands have in common at this level: with x of 5 cells
    // and y of 3, the last two cells of x stay as they are. Constants set no limit.
    int count = engine_extent(transtartx, transdepx);
    if (!transuseconsty) {
        int k = engine_extent(transtarty, transdepy);
        if (k < count) count = k;
    }
    if (!transuseconstz && daopis != 512) {
        int k = engine_extent(transtartz, transdepz);
        if (k < count) count = k;
    }
    // The run of cells at this level has to be checked before the loops below read it, since those
    // loops use the contents as cell numbers or values.
    if (!write) {
        check_cell_run(a, count);
        if (!transuseconsty) check_cell_run(b, count);
        if (!transuseconstz && daopis != 512) check_cell_run(c, count);
    }
    // The depth goes up after the extents are taken and comes down again at the end, so sibling
    // rows all start from the same level. For a 2-dim x without subscripts, the first call reaches
    // depth 1 and loops over rows, and the calls below it reach depth 2 and handle values.
    ++dimdepth;
    if (dimdepth == var_dims(transtartx) - transdepx) {
        // Integer cells refuse results that are no finite number; the check pass finds them
        // first (random fills are always finite and must not draw twice).
        if (write || (nofloats && !(daopis & DAOP_RANDOM)))
            for (int i = 0; i < count; ++i) {
                double yv = transuseconsty ? transconstisy : cell_value(b + i);
                double result;
                // Only a plain fill equals 512 exactly. A random fill carries an extra bit, so it
                // takes the other branch and combine_values draws a new number for each cell.
                if (daopis == 512) {
                    result = transconstisy;
                } else {
                    double zv = transuseconstz ? transconstisz : cell_value(c + i);
                    result = combine_values(yv, zv);
                }
                if (write)
                    store_cell_value(a + i, result);
                else
                    check_storable_value(result);
            }
    } else {
        for (int i = 0; i < count; ++i) {
            long long sa = cell_as_number(a + i);
            // An operand that is a constant has no rows to follow, so the row of x stands in for
            // it and the recursion always gets valid cell numbers.
            long long sb = transuseconsty ? sa : cell_as_number(b + i);
            long long sc = transuseconstz || daopis == 512 ? sa : cell_as_number(c + i);
            if (!write)
                for (long long sub : {sa, sb, sc}) check_cell_run(sub, 1);
            walk_arrays(static_cast<int>(sa), static_cast<int>(sb), static_cast<int>(sc), write);
        }
    }
    --dimdepth;
}

// Runs the walk twice, first only checking and then storing. The caller sets daopis, the operand
// globals and dimdepth; both passes start from the same depth.
void operate_arrays(int a, int b, int c) {
    int depth = dimdepth;
    walk_arrays(a, b, c, false);
    dimdepth = depth;
    walk_arrays(a, b, c, true);
}

// Stores into a the positions of the values of b in the order that sort_index_by_value gives them.
// The length comes from transtartx, transdepx and dimdepth, not from an argument, so these must
// describe a, and b must have at least as many cells.
void sort_array_to_indices(int a, int b) {
    int n = static_cast<int>(var_dim_size(transtartx, transdepx + dimdepth));
    if (n <= 0) return;
    char* mark = ram_low_mark();
    double* values = ram_low_array<double>(n);
    int* index = ram_low_array<int>(n);
    // The values are copied out before the first store, so a and b may share cells.
    for (int i = 0; i < n; ++i) values[i] = cell_value(b + i);
    sort_index_by_value(values, index, n);
    for (int i = 0; i < n; ++i) store_cell_value(a + i, index[i]);
    // Both scratch arrays were taken after the mark, so one release gives them back together.
    ram_release_low(mark);
}

// ---- "set *" and "set !" ----

static void take_operand(const user_array_ref& r, int* start, int* dep, int* ray) {
    *start = r.var;
    *dep = r.given;
    *ray = r.first;
}

// Only peeks, leaving the character for the reader that follows. A minus sign does not count as
// the start of a constant, because "-=" and "- " have their own meaning in this position; a
// parenthesis does.
static bool constant_follows() {
    int c = peek_nonblank();
    return (c >= '0' && c <= '9') || c == '(' || c == '.';
}

// Called first in each "set" form below, before any operand is read.
static void require_protection() {
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
}

// Consumes the operator and returns its code. When the command ends here instead, it sets
// fill_or_copy and gives the code for a fill from a constant or a copy of an array.
static int read_set_operator(bool y_constant, bool* fill_or_copy) {
    *fill_or_copy = false;
    int c = peek_nonblank();
    gtch();
    switch (c) {
    case '+':
        return 4;
    case '-':
        return 8;
    case '*':
        return 1;
    case '/':
        return 2;
    case '&':
        return 16;
    case '|':
        return 32;
    case '^':
        return 256;
    case '>':
        return 64;
    case '<':
        return 128;
    case '=':
        if (gtch() != '=') error_exit("Wrong symbol; did you mean \"==\"?");
        return 1024;
    case '!':
        if (gtch() != '=') error_exit("Wrong symbol; did you mean \"!=\"?");
        return 2048;
    case '?': {
        int d = gtch();
        if (d != '>' && d != '<') error_exit("Wrong symbol; did you mean \"?>\" or \"?<\"?");
        // One more character decides between two codes: "?>=" gives 16384, while "?>" followed by
        // anything else gives 4096 and that character is put back.
        if (gtch() == '=') return d == '>' ? 16384 : 32768;
        ungtch();
        return d == '>' ? 4096 : 8192;
    }
    case ';':
        // The semicolon is put back because it ends the command and is not part of the operator.
        ungtch();
        *fill_or_copy = true;
        // A constant fills with code 512. An array is copied with code 4, which works because the
        // caller then sets z to the constant 0.
        return y_constant ? 512 : 4;
    default:
        error_exit("Expected operator");
    }
}

// Works out which form was typed, fills the operand globals to match and starts the engine. The
// forms are x op= z, x * limit for random numbers, x constant, x y, and x y op z, where y and z
// may be arrays or constants.
void set_array_operation() {
    require_protection();
    user_array_ref x = read_user_array_ref(false);
    take_operand(x, &transtartx, &transdepx, &raytransx);
    if (x.cell >= Maxvars) report_variable_limit();
    int c = peek_nonblank();
    if (c == ';') error_exit("Value or expression required");
    transuseconsty = transuseconstz = 0;
    bool y_array = false, z_array = false, need_z = true;
    // For the "op=" forms x is also the first operand, so "+= 3" becomes x = x + 3.
    auto y_is_x = [&] {
        take_operand(x, &transtarty, &transdepy, &raytransy);
        y_array = true;
    };
    // Names are required here, since a number in this place would be taken as a constant.
    auto read_y_array = [&] {
        user_array_ref y = read_user_array_ref(true);
        take_operand(y, &transtarty, &transdepy, &raytransy);
        y_array = true;
        return y;
    };
    user_array_ref yref = x, zref = x;
    if (c == '*') {
        gtch();
        if (gtch() == '=') {
            daopis = 1;
            y_is_x();
        } else {
            ungtch();
            int top = read_macro_integer();
            if (top > 32767) error_exit("Maximum value for random numbers is 32767");
            if (top < 0) error_exit("Maximum value for random numbers must be 0 or more");
            // The random flag goes with code 512, and the limit travels in transconstisy, where
            // combine_values looks for it.
            daopis = 512 | DAOP_RANDOM;
            transuseconsty = 1;
            transconstisy = top;
            y_is_x();
            // y_is_x only supplied valid globals; the operand itself is the constant, so y is not
            // an array in the checks below.
            y_array = false;
            need_z = false;
        }
    } else if (constant_follows()) {
        transuseconsty = 1;
        transconstisy = read_macro_value();
        raytransy = raytransx;
        bool fill;
        daopis = read_set_operator(true, &fill);
        need_z = !fill;
    } else if (c == '+' || c == '-' || c == '/' || c == '&' || c == '<' || c == '>' || c == '^' ||
               c == '|') {
        gtch();
        int d = gtch();
        static const char ops[] = "*/+-&|><^";
        static const int codes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
        int code = 0;
        for (int i = 0; ops[i]; ++i)
            if (ops[i] == c) code = codes[i];
        if (d == '=') {
            if (c == '<' || c == '>') error_printf("Invalid operator: %c=", c);
            daopis = code;
            // The minus comes before both operands when a blank follows it: "- y z" stores y minus
            // z, with z read further down.
            y_is_x();
        } else if (c == '-' && (d == ' ' || d == '\t' || d == '\n' || d == '\r')) {
            daopis = 8;
            yref = read_y_array();
        } else {
            error_exit("Invalid syntax in set command");
        }
    } else {
        // The equals sign before y is optional.
        if (c == '=') gtch();
        yref = read_y_array();
        bool fill;
        daopis = read_set_operator(false, &fill);
        if (fill) {  // a plain copy: y plus the constant 0
            transuseconstz = 1;
            transconstisz = 0;
            raytransz = raytransx;
            need_z = false;
        }
    }
    if (need_z) {
        if (constant_follows()) {
            transuseconstz = 1;
            transconstisz = read_macro_value();
            raytransz = raytransx;
        } else {
            zref = read_user_array_ref(true);
            take_operand(zref, &transtartz, &transdepz, &raytransz);
            z_array = true;
        }
    }
    // An operand that was not read borrows the variable and depth of x, so the engine can still
    // ask for its extents without shortening the walk.
    if (!z_array) {
        transtartz = transtartx;
        transdepz = transdepx;
    }
    if (!y_array && !transuseconsty) {
        transtarty = transtartx;
        transdepy = transdepx;
    }
    // Only the number of dimensions must agree; different sizes are allowed, and the engine then
    // works on the part in common.
    if (x.dims_left < 1 || (y_array && yref.dims_left != x.dims_left) ||
        (z_array && daopis != 512 && zref.dims_left != x.dims_left))
        error_exit("Dimensions of arrays to operate do not match!");
    if (transuseconsty) {
        transtarty = transtartx;
        transdepy = transdepx;
    }
    // Depth counts from the first dimension left after the subscripts, so each command starts at
    // 0, whatever an interrupted walk left behind.
    dimdepth = 0;
    operate_arrays(raytransx, transuseconsty ? raytransx : raytransy,
                   z_array ? raytransz : raytransx);
}

void set_sort_indices() {
    require_protection();
    user_array_ref x = read_user_array_ref(true);
    if (x.dims_left != 1) error_exit("One-dim arrays required");
    if (peek_nonblank() == ';') error_exit("A second (source) variable is required");
    user_array_ref y = read_user_array_ref(true);
    if (y.dims_left != 1) error_exit("One-dim arrays required");
    int nx = array_ref_extent(x, 0), ny = array_ref_extent(y, 0);
    // Unlike "set *", sizes must be equal here, because the sort takes its length from x alone.
    if (nx != ny) {
        const char* xn = usvarname[x.var] ? usvarname[x.var] : "?";
        const char* yn = usvarname[y.var] ? usvarname[y.var] : "?";
        error_printf("Arrays \"%s\" and \"%s\" have different sizes (%s=%i and %s=%i)", xn, yn, xn,
                     nx, yn, ny);
    }
    check_cell_run(x.first, nx);
    check_cell_run(y.first, ny);
    // sort_array_to_indices reads its length through these three globals.
    transtartx = x.var;
    transdepx = x.given;
    dimdepth = 0;
    sort_array_to_indices(x.first, y.first);
}

// ---- the matrix forms ----

// The cell of a[r][c] for a two-dimensional (sub-)array whose first cell is `first`.
static int matrix_cell(int first, int r, int c) {
    // The row cell holds the start of row r: with first 100 and cell 102 holding 140, row 2 column
    // 3 is cell 143.
    return static_cast<int>(cell_as_number(first + r)) + c;
}

// Every row of a two-dimensional operand lies among the variables (under protection 1 a row
// cell may have been overwritten): checked before any cell is read or written.
static void check_matrix_rows(const user_array_ref& m) {
    int rows = array_ref_extent(m, 0), cols = array_ref_extent(m, 1);
    // The row cells themselves are checked before the loop reads a row start out of them.
    check_cell_run(m.first, rows);
    for (int r = 0; r < rows; ++r) check_cell_run(cell_as_number(m.first + r), cols);
}

// set :a b [/w]   coordinates a (k rows of n) of the n objects whose distances b holds
void set_mds() {
    require_protection();
    user_array_ref a = read_user_array_ref(false);
    if (a.dims_left != 2)
        error_exit("\"Set :\" requires 2-dimensional arrays for output coordinates");
    user_array_ref b = read_user_array_ref(false);
    if (b.dims_left != 2) error_exit("\"Set :\" requires 2-dimensional arrays as input distances");
    int n = array_ref_extent(b, 0);
    if (array_ref_extent(b, 1) != n)
        error_printf("Input array must be squared (array given is %ix%i)", n,
                     array_ref_extent(b, 1));
    int k = array_ref_extent(a, 0);
    // There must be fewer coordinates than objects: 5 objects allow at most 4 rows in a.
    if (k >= n) error_exit("Requested projection is no reduction in dimensionality!");
    if (array_ref_extent(a, 1) != n)
        error_printf("Dimensions for input and output array do not match\nInput has distances "
                     "between %i objects, output is for %i",
                     n, array_ref_extent(a, 1));
    check_matrix_rows(a);
    check_matrix_rows(b);
    // W stays null when no weights are given, and mds_scale receives it like that.
    double** W = nullptr;
    if (peek_nonblank() == '/') {
        read_nonblank();
        user_array_ref w = read_user_array_ref(false);
        if (w.dims_left != 1 && w.dims_left != 2)
            error_exit("Weights for \"set :\" must be 1- or 2-dimensional arrays");
        W = ram_rows_of<double>(n, n);
        if (w.dims_left == 1) {
            if (array_ref_extent(w, 0) != n)
                error_printf("Weight array must have %i values (i.e. same as number of elements)",
                             n);
            for (int i = 0; i < n; ++i)
                if (cell_value(w.first + i) < 0) error_exit("User weights can't be negative!");
            // One weight per object becomes a weight per pair by taking the larger: objects
            // weighted 1 and 3 give 3 for their pair.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    W[i][j] = std::max(cell_value(w.first + i), cell_value(w.first + j));
        } else {
            if (array_ref_extent(w, 0) != n || array_ref_extent(w, 1) != n)
                error_printf("Weight array must have %ix%i values (i.e. same as number of "
                             "elements)",
                             n, n);
            check_matrix_rows(w);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    W[i][j] = cell_value(matrix_cell(w.first, i, j));
                    if (W[i][j] < 0) error_exit("User weights can't be negative!");
                }
            // The two halves of a weight matrix may differ; the larger of each pair is written to
            // both, so the weights become symmetric.
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) W[i][j] = W[j][i] = std::max(W[i][j], W[j][i]);
        }
    }
    double** D = ram_rows_of<double>(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) D[i][j] = cell_value(matrix_cell(b.first, i, j));
    // Distances, unlike weights, are not repaired: the diagonal must be exactly 0 and the two
    // halves exactly equal.
    for (int i = 0; i < n; ++i) {
        if (D[i][i] != 0) error_exit("Diagonals for input distances must be 0");
        for (int j = i + 1; j < n; ++j)
            if (D[i][j] != D[j][i]) error_exit("Input distances must be symmetric");
    }
    // Results go to a scratch matrix and reach a only after the scaling has finished, so a refused
    // input leaves a untouched.
    double** X = ram_rows_of<double>(k, n);
    mds_scale(D, n, X, k, W);
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < n; ++c) store_cell_value(matrix_cell(a.first, r, c), X[r][c]);
}

// Rotates the points in place and then moves them so that the smallest value on each axis becomes
// 0. Rows are the x, y and z axes, and columns are the points.
void set_rotate_points() {
    require_protection();
    user_array_ref a = read_user_array_ref(false);
    if (a.dims_left < 1 || array_ref_extent(a, 0) != 3) error_exit("Only x,y,z arrays can be rotated");
    int points = a.dims_left >= 2 ? array_ref_extent(a, 1) : 1;
    int t = read_macro_integer();
    int r = read_macro_integer();
    if (t < 0) error_exit("Change in tilt must be >= 0");
    if (r < 0) error_exit("Change in rotation must be >= 0");
    // The angles are set before the matrices are made, and both steps come before the first point
    // is rotated.
    svg_set_tilt_rot(t, r);
    svg_rotation_mats();
    bool flat = a.dims_left < 2;  // three cells taken as one point
    if (flat)
        check_cell_run(a.first, 3);
    else
        check_matrix_rows(a);
    auto at = [&](int row, int i) { return flat ? a.first + row : matrix_cell(a.first, row, i); };
    double lo[3] = {1e31, 1e31, 1e31};
    for (int i = 0; i < points; ++i) {
        double p[3], q[3];
        // All three coordinates are read before any is stored, as each rotated value may depend on
        // all of them.
        for (int k = 0; k < 3; ++k) p[k] = cell_value(at(k, i));
        svg_rotate_point(p, q);
        for (int k = 0; k < 3; ++k) {
            store_cell_value(at(k, i), q[k]);
            if (q[k] < lo[k]) lo[k] = q[k];
        }
    }
    // The lowest values are known only after the last point, hence a second loop: rotated x values
    // of -2, 1 and 4 become 0, 3 and 6.
    for (int i = 0; i < points; ++i)
        for (int k = 0; k < 3; ++k) store_cell_value(at(k, i), cell_value(at(k, i)) - lo[k]);
}

// Copies column col of the matrix b into the vector a, one cell per row. Columns count from 0, so
// a matrix with 3 columns accepts 0 to 2.
void set_extract_column() {
    require_protection();
    user_array_ref a = read_user_array_ref(false);
    if (peek_nonblank() != ':') error_exit("Expected \":\" after first array");
    gtch();
    int col = read_macro_integer();
    user_array_ref b = read_user_array_ref(false);
    if (b.dims_left != 2 || a.dims_left != 1 || array_ref_extent(a, 0) != array_ref_extent(b, 0))
        error_exit("The \"set ~\" option extracts a colum from a 2-dim array,\nand copies onto a "
                   "1-dim array; dimensions must match!");
    int cols = array_ref_extent(b, 1);
    if (col < 0 || col >= cols) error_printf("Only %i columns (0-%i) in source array", cols, cols - 1);
    int rows = array_ref_extent(b, 0);
    check_cell_run(a.first, rows);
    check_matrix_rows(b);
    for (int i = 0; i < rows; ++i) store_cell_value(a.first + i, cell_value(matrix_cell(b.first, i, col)));
}

void set_square_matrix() {
    require_protection();
    user_array_ref l = read_user_array_ref(false);
    if (l.dims_left != 1) error_exit("Option \"set ^\" requires a lineal array as input");
    int m = array_ref_extent(l, 0);
    // The floating-point root is only a first guess; the loops after it correct k with 64-bit
    // integer products until it is the largest whole number whose square fits in m.
    int k = static_cast<int>(std::sqrt(static_cast<double>(m)));
    while (static_cast<long long>(k + 1) * (k + 1) <= m) ++k;
    while (k > 0 && static_cast<long long>(k) * k > m) --k;
    // With 16 cells k is 4 and the input passes; with 12 it is 3, and 9 cells do not use up the
    // input.
    if (k * k != m) error_exit("Dimensions of input array cannot be made into a square matrix");
    user_array_ref s = read_user_array_ref(false);
    if (s.dims_left != 2 || array_ref_extent(s, 0) != array_ref_extent(s, 1))
        error_exit("Option \"set ^\" requires a squared matrix as output");
    if (array_ref_extent(s, 0) != k)
        error_printf("A matrix with %ix%i cells is needed to store input array", k, k);
    check_cell_run(l.first, m);
    check_matrix_rows(s);
    // The vector is laid out row by row: with k = 3, row 1 column 2 comes from cell 5 of the
    // input.
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) store_cell_value(matrix_cell(s.first, r, c), cell_value(l.first + r * k + c));
}

}  // namespace zem
