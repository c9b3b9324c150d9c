// Tables into arrays: "maketable" shows user arrays as a table or sends every later table of
// a report into a user array ("maketable +"), and the copying that the table printers call
// while that redirection stands.
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "macro/array_ops.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_store.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

int array_for_tables_start = 0, array_for_tables_shifted_start = 0;

static void copy_table_values(int n, const int32_t* ints, const double* doubles) {
    liststart = array_for_tables_start;
    shifted_liststart = array_for_tables_shifted_start;
    prepare_value_array(n, "List of table values");
    for (int i = 0; i < n; ++i)
        store_cell_value(shifted_liststart + i, ints ? static_cast<double>(ints[i]) : doubles[i]);
    listsize = n - 1;
    char line[400];
    std::snprintf(line, sizeof line, "Copied to array %i values from table (\"%s\")\n", n, tabletitle);
    print_strings(line);
}

void copy_int_table_to_array(int n, const int32_t* values) { copy_table_values(n, values, nullptr); }
void copy_double_table_to_array(int n, const double* values) { copy_table_values(n, nullptr, values); }

// A variable of "maketable" (a name, or a number shifted by the private shift) and the cell
// its subscripts reach.
static int read_maketable_variable(int* cell) {
    show_matched_varname = 1;
    int v = read_macro_integer();
    if (!matched_varname) v += addatvar;
    show_matched_varname = 0;
    if (v < 0 || v >= Maxvars) report_variable_limit();
    *cell = read_variable_reference(v);
    return v;
}

// The array of "maketable": its first cell and value count, one dimension left.
static int read_table_array(int* count) {
    int cell;
    int v = read_maketable_variable(&cell);
    if (cell >= Maxvars) error_printf("Only %i variables available", Maxvars);
    if (var_dims(v) - numdims != 1)
        error_exit("Scripting tables require one-dimensional arrays as input");
    *count = static_cast<int>(var_dim_size(v, numdims));
    long long first = numdims ? cell_as_number(cell) : v;
    check_vector_in_store(first, *count);
    return static_cast<int>(first);
}

// maketable - | + target | [*] array [array2] [= N] [title] ;
void cmd_maketable() {
    macro_command_entry("maketable");
    if (!macprotmod) error_exit("Scripting tables not allowed under macro protection 0");
    int c = peek_nonblank();
    if (c == '-') {
        gtch();
        write_tables_to_arrays = 0;
        return;
    }
    if (c == '+') {
        gtch();
        int cell;
        int v = read_maketable_variable(&cell);
        array_for_tables_start = v;
        array_for_tables_shifted_start = cell;
        dims_already_checked = 0;
        write_tables_to_arrays = 1;
        print_strings("Table values will be copied to array instead of written to screen\n");
        return;
    }
    bool paired = false;
    if (c == '*') {
        gtch();
        paired = true;
        c = peek_nonblank();
    }
    if (c == ';') error_exit("Expected name/number of the variable to show as table");
    if (paired && !nofloats) error_exit("Double tables allowed only under integer mode");
    char* mark = ram_low_mark();
    int n1 = 0, n2 = 0;
    int first = read_table_array(&n1);
    int second = paired ? read_table_array(&n2) : -1;
    int n = n1 > n2 ? n1 : n2;
    int32_t* ints = nofloats ? ram_low_array<int32_t>(n > 0 ? n : 1) : nullptr;
    double* doubles = nofloats ? nullptr : ram_low_array<double>(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i) {
        if (nofloats) {
            uint32_t a = i < n1 ? static_cast<uint32_t>(low_32_bits(cell_value(first + i))) : 0;
            if (paired && i < n2) a |= static_cast<uint32_t>(low_32_bits(cell_value(second + i))) << 16;
            ints[i] = static_cast<int32_t>(a);
        } else {
            doubles[i] = cell_value(first + i);
        }
    }
    int shown = n;
    if (peek_nonblank() == '=') {
        gtch();
        if (peek_nonblank() == ';') error_exit("Expected max. table width after '='");
        int limit = read_int_arg();
        if (limit > 0 && limit < shown) shown = limit;
    }
    // The title: the rest of the command, cut to what the title holds.
    // The ";" is left for the command reader, given back once whether or not a title stood.
    size_t len = 0;
    peek_nonblank();
    for (;;) {
        int ch = gtch();
        if (ch == ';') ungtch();
        if (ch == ';' || !ch) break;
        if (len < sizeof tabletitle - 1) tabletitle[len++] = static_cast<char>(ch);
    }
    while (len && (tabletitle[len - 1] == ' ' || tabletitle[len - 1] == '\t')) --len;
    tabletitle[len] = 0;
    if (!len) std::strcpy(tabletitle, "Table");
    int saved_breakable = breakable, saved_precision = table_precision;
    breakable = 0;
    if (paired) print_double_table = 1;
    if (nofloats) {
        printable(0, shown, ints);
    } else {
        table_precision = macfloat_precision > 10 ? 10 : macfloat_precision;
        printable_floats(0, shown, doubles);
    }
    breakable = saved_breakable;
    table_precision = saved_precision;
    print_double_table = 0;
    ram_release_low(mark);
}

// The macro room's table receivers as the table printers call them.
const macro_table_hooks_row macro_table_hooks = {
    .copy_int_table_to_array = copy_int_table_to_array,
    .copy_double_table_to_array = copy_double_table_to_array,
};
}  // namespace zem
