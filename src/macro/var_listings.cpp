// The listings of user variables (named variables, one reference, the elements of an array
// part, and the text "setarray" reads back), and "setarray", which fills an array or a
// sub-array from such a text.
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/var_cmds.h"
#include <cstring>
#include <string>

namespace zem {

namespace {

// The subscripts given with the setarray target, saved because reading values can overwrite dimis;
// the prompts and the report use them.
int recdims[MAX_VAR_DIMS];
// The input depth at which the values began, used to notice that the input holding them has ended.
int curlev = 0;

// The start of a sub-array held in a pointer cell.
int pointer_cell_target(long long cell) {
    // The cell number arrives as long long and is tested before it is narrowed, and the stored
    // pointer is tested the same way, so a damaged or unset pointer ends in an error and not in an
    // index outside the variables.
    if (cell < 0 || cell >= Maxvars) error_exit("Variable does not exist");
    long long p = cell_as_number(static_cast<int>(cell));
    if (p < 0 || p >= Maxvars) error_exit("Variable does not exist");
    return static_cast<int>(p);
}

// The first cell of the part of array a that the subscripts dimis[0..g-1] select.
int selected_part_start(int a, int g) {
    // With no subscripts the part is the whole array, which starts at a itself.
    if (g == 0) return a;
    // Each dimension but the last holds the start cells of its sub-arrays. For a = 100 and
    // subscripts 2,3 the walk reads the pointer in cell 102, adds 3, and follows the pointer found
    // there. That last step requires g to be below the number of dimensions, since an element
    // holds a value and no pointer.
    long long c = a + dimis[0];
    for (int k = 1; k < g; ++k) c = pointer_cell_target(c) + dimis[k];
    return pointer_cell_target(c);
}

void listing_indent(int levels) {
    for (int i = 0; i < levels; ++i) out_str("   ");
}

void out_listing_subscripts(const int* subs, int n) {
    for (int k = 0; k < n; ++k) {
        if (k) out_char(',');
        out_str(int_to_str(subs[k]));
    }
}

// Walks dimension k, whose cells start at base, and calls itself through the pointers until the
// last dimension. All levels share subs: each writes only entry k, so the entries before it must
// already hold the path to this part.
void walk_values(int a, int k, int d, int base, int* subs, int as_bits, int as_string) {
    int size = static_cast<int>(var_dim_size(a, k));
    for (int i = 0; i < size; ++i) {
        subs[k] = i;
        long long cell = static_cast<long long>(base) + i;
        if (cell >= Maxvars) error_exit("Variable does not exist");
        listing_indent(k + 1);
        if (k + 1 < d) {
            out_listing_subscripts(subs, k + 1);
            print_newline();
            walk_values(a, k + 1, d, pointer_cell_target(cell), subs, as_bits, as_string);
            continue;
        }
        // one element
        out_char(' ');
        if (usvarname[a]) {
            out_str(usvarname[a]);
        } else {
            out_str("Var. ");
            out_str(int_to_str(cell));
        }
        out_char('[');
        out_listing_subscripts(subs, k + 1);
        out_str("]: ");
        print_variable_cell(static_cast<int>(cell), as_bits, as_string);
        print_newline();
    }
}

// Here depth sets the indentation apart from k, so a listed sub-array starts at the same
// indentation as a whole array.
void walk_setarray(int a, int k, int d, int base, int depth) {
    int size = static_cast<int>(var_dim_size(a, k));
    char text[400];
    for (int i = 0; i < size; ++i) {
        long long cell = static_cast<long long>(base) + i;
        if (cell >= Maxvars) error_exit("Variable does not exist");
        if (k + 1 < d) {
            print_newline();
            walk_setarray(a, k + 1, d, pointer_cell_target(cell), depth + 1);
            continue;
        }
        listing_indent(depth);
        std::snprintf(text, sizeof text, float_format, cell_value(static_cast<int>(cell)));
        out_str(text);
        out_char(' ');
        flush_output_line();
    }
}

// The test for zero is needed because strchr also finds the terminating null of its string, which
// would make a zero character count as a match.
bool starts_no_value(int c) { return c && std::strchr("|!&)*+/@;<=>[]{}.", c) != nullptr; }

// The shape being filled, kept apart from dimis and dimdepth: a value may hold a reference
// (a quoted 'x[1 4]') whose reading sets them anew.
struct array_fill_shape {
    // How many entries of recdims precede the indices in the prompt.
    int given;
    int sizes[MAX_VAR_DIMS];
};

// Fills dimension j from start, the last index running fastest. The pointer cells must already be
// set up, as they are followed here and not written.
void read_values_of_dimension(const array_fill_shape& shape, int start, int j, int m,
                              int* indices) {
    int size = shape.sizes[j];
    for (int i = 0; i < size; ++i) {
        indices[j] = i;
        long long cell = static_cast<long long>(start) + i;
        if (cell >= Maxvars) error_exit("Variable does not exist");
        if (j + 1 < m) {
            read_values_of_dimension(shape, pointer_cell_target(cell), j + 1, m, indices);
            continue;
        }
        // Shows the full subscript about to be set: target subscript 2 with indices 0 and 1 gives
        // "set 2,0,1".
        std::string prompt = "set ";
        for (int k = 0; k < shape.given; ++k) prompt += std::to_string(recdims[k]) + ",";
        for (int k = 0; k <= j; ++k) prompt += std::to_string(indices[k]) + (k < j ? "," : "");
        set_prompt(prompt.c_str());
        // The peek comes before the depth test because looking for the next character can itself
        // run past the end of the current input; without the test, values would be taken from the
        // input outside it.
        int c = peek_nonblank();
        if (input_depth() != curlev) error_exit("End of file while reading array");
        if (starts_no_value(c)) error_exit("Not enough values specified in array");
        double v = read_macro_value();
        // Reading the value may also cross that end, so the depth is tested again before anything
        // is stored.
        if (input_depth() != curlev) error_exit("End of file while reading array");
        store_cell_value(static_cast<int>(cell), v);
    }
}

}  // namespace

void list_named_variables() {
    out_str(int_to_str(num_defdvarnames));
    out_str(" variables defined");
    if (num_defdvarnames) out_str(":");
    print_newline();
    char text[96];
    for (int i = 0; i < num_defdvarnames; ++i) {
        int v = defdvarnames[i];
        std::snprintf(text, sizeof text, "Var. %4i %12s ", v, usvarname[v] ? usvarname[v] : "");
        out_str(text);
        int d = var_dims(v);
        if (d > 0) {
            out_char('[');
            for (int k = 0; k < d; ++k) {
                if (k) out_char('x');
                out_str(int_to_str(var_dim_size(v, k)));
            }
            out_char(']');
        }
        print_newline();
    }
}

// Uses dimis and numdims as the last variable reference left them, so no other reference may be
// read in between.
void show_variable_value(int shown, int absolute, int cell, int as_bits, int as_string) {
    char text[80];
    std::snprintf(text, sizeof text, "Var. %i", shown);
    out_str(text);
    // The range test must come first, as absolute is used as an index into usvarname.
    if (absolute >= 0 && absolute < Maxvars && usvarname[absolute]) {
        out_char(' ');
        out_str(usvarname[absolute]);
    }
    if (numdims > 0) {
        out_char('[');
        out_listing_subscripts(dimis, numdims);
        out_char(']');
    }
    // The real cell number is added when subscripts or an offset make it differ from the number
    // shown.
    if (shown == absolute && absolute == cell) {
        out_str(": ");
    } else {
        std::snprintf(text, sizeof text, " (=%i): ", cell);
        out_str(text);
    }
    print_variable_cell(cell, as_bits, as_string);
    print_newline();
}

void show_array_values(int, int absolute, int as_bits, int as_string) {
    int g = dimdepth, d = var_dims(absolute);
    int subs[MAX_VAR_DIMS];
    // The chosen subscripts are copied in front so that walk_values prints full subscripts, not
    // ones relative to the part.
    for (int k = 0; k < g; ++k) subs[k] = dimis[k];
    walk_values(absolute, g, d, selected_part_start(absolute, g), subs, as_bits, as_string);
}

void show_array_setarray_form(int, int absolute) {
    int g = dimdepth, d = var_dims(absolute);
    walk_setarray(absolute, g, d, selected_part_start(absolute, g), 1);
}

// Expects dimis to hold dimdepth subscripts followed by the sizes to fill, with numdims counting
// both: {2,4,5} with a depth of 1 reads 4 x 5 = 20 values into sub-array 2.
void read_array_values(int start) {
    int m = numdims - dimdepth;
    array_fill_shape shape{dimdepth, {}};
    for (int j = 0; j < m; ++j) shape.sizes[j] = dimis[dimdepth + j];
    int indices[MAX_VAR_DIMS];
    // Recorded before the first value is looked at, since every later depth test compares with it.
    curlev = input_depth();
    read_values_of_dimension(shape, start, 0, m, indices);
}

// Writes a command cmd_setarray can read: the sizes left after the given subscripts, then the
// target, the values and a semicolon. A 3x4x5 array listed at subscript 2 starts with "Setarray
// 4,5".
void dump_array_as_setarray(int shown, int absolute) {
    int given = dimdepth, d = var_dims(absolute);
    out_str("Setarray ");
    for (int k = given; k < d; ++k) {
        if (k > given) out_char(',');
        out_str(int_to_str(var_dim_size(absolute, k)));
    }
    out_char(' ');
    out_str(usvarname[absolute] ? usvarname[absolute] : int_to_str(shown));
    if (given > 0) {
        out_char('[');
        out_listing_subscripts(dimis, given);
        out_char(']');
    }
    // walk_setarray breaks the line only before a sub-array, so a single dimension needs its line
    // break here.
    if (d - given == 1) print_newline();
    show_array_setarray_form(shown, absolute);
    print_newline();
    print_strings(";");
    print_newline();
}

// setarray d0[,d1...] target[subscripts] values ... ;
void cmd_setarray() {
    macro_command_entry("setarray");
    if (peek_nonblank() == ';') {
        gtch();
        return;
    }
    int declared[MAX_VAR_DIMS];
    int m = 0;
    for (;;) {
        // Tested before the store, so declared is never written past its end.
        if (m >= MAX_VAR_DIMS) error_exit("Variables cannot have more than", "5", "dimensions");
        int d = integral_value(read_macro_value());
        if (d < 1) error_exit("Must specify dimension", int_to_str(m));
        declared[m++] = d;
        if (peek_nonblank() != ',') break;
        gtch();
    }
    show_matched_varname = 1;
    int target = read_macro_integer();
    // The offset applies to a target given by number; one matched by name is used as it is.
    if (!matched_varname) target += addatvar;
    show_matched_varname = 0;
    liststart = target;
    int cell = read_variable_reference(target);
    int g = numdims;
    // Saved before the declared sizes are appended to dimis and before any value is read.
    for (int k = 0; k < g; ++k) recdims[k] = dimis[k];
    // This bound must hold before the next loop, which writes up to dimis[g + m - 1].
    if (g + m > MAX_VAR_DIMS) error_exit("Variables cannot have more than", "5", "dimensions");
    for (int k = 0; k < m; ++k) dimis[g + k] = declared[k];
    numdims = g + m;
    if (macprotmod) {
        int d = var_dims(target);
        if (d < g + m)
            error_exit("Variable", int_to_str(target), "has", int_to_str(d), "dimensions, not",
                       int_to_str(g + m));
        // Mode 2 therefore needs subscripts and declared sizes to account for every dimension,
        // while mode 1 accepts fewer.
        if (macprotmod == 2 && d > g + m)
            error_exit("Too few dimensions to set (under protection mode 2, cannot re-set arrays)");
        for (int k = 0; k < m; ++k)
            if (static_cast<uint32_t>(declared[k]) > var_dim_size(target, g + k)) {
                char text[40];
                std::snprintf(text, sizeof text, "of variable %i", target);
                error_exit("Dimension", int_to_str(g + k), text, "has",
                           int_to_str(var_dim_size(target, g + k)), "cells, not",
                           int_to_str(declared[k]));
            }
    }
    if (macroreport) {
        out_str("Reading ");
        out_str(int_to_str(m));
        out_str("-dimensional array (");
        for (int k = 0; k < m; ++k) {
            if (k) out_char('x');
            out_str(int_to_str(declared[k]));
        }
        out_str(" values) into ");
        if (usvarname[target]) {
            out_str(usvarname[target]);
        } else {
            out_str("var. ");
            out_str(int_to_str(target));
        }
        if (g > 0) {
            out_char('[');
            out_listing_subscripts(recdims, g);
            out_char(']');
        }
        print_newline();
    }
    // With subscripts, cell is the pointer cell they select, and the values go where it points.
    int start = g == 0 ? target : pointer_cell_target(cell);
    // Marks where subscripts end and sizes begin in dimis, which read_array_values relies on.
    dimdepth = g;
    read_array_values(start);
    set_prompt("set end");
    // This also catches surplus values: a fourth number after a size of 3 is met here in place of
    // the semicolon. The semicolon is then put back for the code that reads on.
    if (read_nonblank() != ';') error_exit("Setarray must end with a semicolon");
    ungtch();
}

}  // namespace zem
