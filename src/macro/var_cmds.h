// The workers of "var" and "set" on user variables: naming, denaming, strings and listings.
#pragma once

namespace zem {

void name_variables_sequential();
void name_variables_numbered();
void dename_variables();
void store_string_in_variables(int shown, int absolute, int cell, int literal);

// Listings (var_listings.cpp).
void list_named_variables();
void show_variable_value(int shown, int absolute, int cell, int as_bits, int as_string);
void show_array_values(int shown, int absolute, int as_bits, int as_string);
void show_array_setarray_form(int shown, int absolute);
void read_array_values(int start);
// "Setarray", the sizes, the name and the values of the array part selected by dimis[0 ..
// dimdepth - 1], and the closing ";", as "var" prints them after a reference and "*".
void dump_array_as_setarray(int shown, int absolute);

}  // namespace zem
