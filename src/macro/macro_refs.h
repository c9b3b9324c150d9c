// References to user variables: subscripts and ranges after a variable, the references that
// the expander replaces (quote and dollar references, local formats), and the texts of cell
// values. Reads operands through the evaluator below it.
#pragma once
#include <cstddef>

namespace zem {

extern char local_frmt_string[16];
extern int makedollars;  // the last dollar reference named a keyword, not a variable

int read_variable_reference(int v);
// After a quote character (or "$"): the cell the reference reaches, or -1 with makedollars
// set when a dollar reference names a keyword (its word is last_reference_word()).
int read_expansion_reference(int quote);
int read_reference_indexes(int var, int quote);
void read_local_format();
const char* last_reference_word();
// The variable the last reference named (the number, shifted or not) and whether it was
// written with a local format.
extern int last_reference_var;
extern int have_local_format;

// The text of a cell as a quote reference gives it, or as a listing does (integer mode:
// always "%i"); returns its length.
int format_cell_text(int cell, char* out, size_t size, bool listing);
// The text of the values a..b of the last range (or the one value), with a continuation
// reference when it grows long; returns its length.
int format_range_text(int cell, char* out, size_t size);

void print_variable_cell(int cell, int as_bits, int as_string);
[[noreturn]] void report_variable_limit();
void check_array_redimension(int v, int k);
void check_array_redimension_guarded(int v, int k);

// The bytes of the store from cell c on, and how many there are up to the store's end.
char* cell_bytes(int c);
size_t cell_bytes_left(int c);

}  // namespace zem
