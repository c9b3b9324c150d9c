// Table printers: one value per character, taxon, tree or state.
#pragma once
#include <cstdint>

namespace zem {

using int_table_fn = int (*)(int from, int to, const int32_t* values);
using float_table_fn = int (*)(int from, int to, const double* values);
extern int_table_fn printable;
extern float_table_fn printable_floats;
extern int print_double_table;

int print_int_table(int from, int to, const int32_t* values);
int print_float_table(int from, int to, const double* values);
void make_precision_format(int n);

}  // namespace zem
