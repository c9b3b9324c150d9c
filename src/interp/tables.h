// Table printers: one value per character, taxon, tree or state, as a compact grid or as the
// optional labelled tables, and the "tables" command that chooses between them. Callers write
// the title into tabletitle first; negative values are marks (see tables.cpp).
#pragma once
#include <cstdint>

namespace zem {

// The printers write into the caller's array: the compact grids blank the entries between the
// start of the first row and the first item (they become -4).
using int_table_fn = int (*)(int from, int to, int32_t* values);
using float_table_fn = int (*)(int from, int to, double* values);
extern int_table_fn printable;
extern float_table_fn printable_floats;

// Marks: values below 0 print as these instead of numbers.
enum : int32_t {
    TABLE_DASH = -1,
    TABLE_YES = -2,
    TABLE_NO = -3,
    TABLE_EMPTY = -4,
    TABLE_X = -5,
};

extern char tabletitle[256];
extern int table_precision;     // decimals of fraction tables, 0 to 10
extern int print_double_table;  // each value holds two 16-bit values; cleared by every printer
extern int istaxtable;          // values are per taxon (ischartable: per character, startup.h)
extern int islandtable;         // a character whose state names label a fraction table, or -1
extern char decimals_format[8]; // "%.<n>f" as made by make_precision_format

int print_int_table(int from, int to, int32_t* values);
int print_int_table_full(int from, int to, int32_t* values);
int print_float_table(int from, int to, double* values);
int print_float_table_full(int from, int to, double* values);
void make_precision_format(int n);

// tables [=|-] ;   tables /N ;   tables / ;
void cmd_tables();

} // namespace zem
