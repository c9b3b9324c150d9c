// Table printers. The compact and optional layouts come with the rest of this file.
#include "interp/tables.h"
#include <cstdio>

namespace zem {

static char decimals_format[16] = "%.0f";
int print_double_table = 0;

int print_int_table(int, int, const int32_t*) { return 1; }
int print_float_table(int, int, const double*) { return 1; }
int_table_fn printable = print_int_table;
float_table_fn printable_floats = print_float_table;

void make_precision_format(int n) {
    std::snprintf(decimals_format, sizeof decimals_format, "%%.%if", n);
}

}  // namespace zem
