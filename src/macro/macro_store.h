// The user-variable store inside the macro block: value cells, names, dimension records, the
// named-variable list and the index that finds a name in it. Lowest layer, beside
// macro_state: it reads and writes cells and names and knows no syntax.
#pragma once
#include "macro/macro_state.h"
#include <cstdint>
#include <string_view>

namespace zem {

// The last reference read: its subscripts, the end of a range in its last dimension (0 when
// none), the range's first index and the separator code for expanding a range.
extern int numdims;
extern int dimis[MAX_VAR_DIMS];
extern int dim_range_is, dim_range_start, separator_is;

// The list target of the running assignment (see prepare_value_array).
extern int liststart, shifted_liststart, dims_already_checked, listsize, dimdepth;

inline double cell_value(int c) { return nofloats ? static_cast<double>(iusvar[c]) : usvar[c]; }
// Refuses a value that a cell cannot hold (one that is no finite number, in integer-only mode).
void check_storable_value(double v);
// The one conversion of stores: in integer-only mode the value is truncated toward zero and
// keeps its low 32 bits; a value that is not a finite number is refused there.
void store_cell_value(int c, double v);
int32_t low_32_bits(double v);
// The integer held by a cell read as a cell number (pointer cells of arrays).
inline long long cell_as_number(int c) {
    return nofloats ? iusvar[c] : static_cast<long long>(usvar[c]);
}

inline int var_dims(int v) { return varnumdims ? varnumdims[v] : 0; }
inline uint32_t var_dim_size(int v, int k) { return vardimis ? vardimis[v][k] : 0; }

// The newest (highest-numbered) variable named so, or -1.
int lookup_variable_name(std::string_view name);
// Enters variable v, whose name is attached, in the named-variable list and the index.
void list_named_variable(int v);
// Takes the entry at position pos out of the list: the name goes, and under protection the
// dimension count becomes 0.
void unname_list_entry(int pos);
// Every name forgotten (switching macros on).
void clear_variable_names();

// The name of variable v ("%s"), or its number, followed by "[" subs "]" for subs[from..to-1].
void print_user_variable_name(int v, int from, int to, const int* subs);

}  // namespace zem
