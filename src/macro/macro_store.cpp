// The user-variable store: the one conversion of stored values, the named-variable list with
// the hash index that finds names in it (newest first), the scope steps of input sources
// (highest variable, dropping the names a source gave) and element values by subscripts.
#include "macro/macro_store.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace zem {

int numdims = 0;
int dimis[MAX_VAR_DIMS];
int dim_range_is = 0, dim_range_start = 0, separator_is = ' ';
int liststart = 0, shifted_liststart = 0, dims_already_checked = 0, listsize = 0, dimdepth = 0;

int32_t low_32_bits(double v) {
    double t = std::trunc(v);
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int32_t>(t);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

void check_storable_value(double v) {
    if (nofloats && !std::isfinite(v))
        error_exit("Cannot store a value that is not a finite number in integer-only mode");
}

void store_cell_value(int c, double v) {
    if (!nofloats) {
        usvar[c] = v;
        return;
    }
    check_storable_value(v);
    iusvar[c] = low_32_bits(v);
}

// ---- names ----

// Each name maps to the highest-numbered variable that carries it; the key is that
// variable's own name text in the heap, which lives as long as the name does.
static std::unordered_map<std::string_view, int>& name_index() {
    static std::unordered_map<std::string_view, int> index;
    return index;
}

int lookup_variable_name(std::string_view name) {
    auto& index = name_index();
    auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

static void index_name(int v) {
    auto& index = name_index();
    std::string_view name(usvarname[v]);
    auto it = index.find(name);
    if (it != index.end()) {
        if (it->second > v) return;
        index.erase(it);
    }
    index.emplace(std::string_view(usvarname[v]), v);
}

// Variable v loses its name: the index goes to the next-highest variable of that name.
static void unindex_name(int v) {
    auto& index = name_index();
    auto it = index.find(std::string_view(usvarname[v]));
    if (it == index.end() || it->second != v) return;
    index.erase(it);
    for (int i = num_defdvarnames - 1; i >= 0; --i) {
        int w = defdvarnames[i];
        if (w != v && usvarname[w] && std::strcmp(usvarname[w], usvarname[v]) == 0) {
            index.emplace(std::string_view(usvarname[w]), w);
            return;
        }
    }
}

void list_named_variable(int v) {
    int pos = num_defdvarnames;
    while (pos > 0 && defdvarnames[pos - 1] > v) --pos;
    std::memmove(defdvarnames + pos + 1, defdvarnames + pos,
                 sizeof(int32_t) * static_cast<size_t>(num_defdvarnames - pos));
    defdvarnames[pos] = v;
    ++num_defdvarnames;
    index_name(v);
}

void unname_list_entry(int pos) {
    int v = defdvarnames[pos];
    if (usvarname[v]) unindex_name(v);
    usvarname[v] = nullptr;
    if (varnumdims) varnumdims[v] = 0;
    std::memmove(defdvarnames + pos, defdvarnames + pos + 1,
                 sizeof(int32_t) * static_cast<size_t>(num_defdvarnames - pos - 1));
    --num_defdvarnames;
}

void clear_variable_names() {
    name_index().clear();
    num_defdvarnames = 0;
    highest_varname = 0;
}

// ---- the scope of input sources ----

int get_highest_variable() { return highest_varname > addatvar ? highest_varname : addatvar; }

void set_highest_variable(int n) {
    if (retain_current_variables)
        keep_input_var_top(highest_varname);
    else
        highest_varname = n;
}

int free_variable_cells() { return Maxvars - highest_varname; }

void dename_file_variables(char* heap_mark) {
    if (!domacros || retain_current_variables) return;
    for (int pos = num_defdvarnames - 1; pos >= 0; --pos) {
        int v = defdvarnames[pos];
        if (v < addatvar) break;
        if (heap_mark && usvarname[v] && usvarname[v] < heap_mark) continue;
        unname_list_entry(pos);
    }
    char* floor = heap_mark ? heap_mark : macrostart_loseg;
    // After an error has released the loops, the mark may lie above the top: the top stays.
    if (floor >= macro_heap_base && floor <= macro_heap_top) macro_heap_release(floor);
}

void forget_variable_names_from(int count) {
    if (!domacros) {
        num_defdvarnames = count;
        return;
    }
    while (num_defdvarnames > count && num_defdvarnames > 0)
        unname_list_entry(num_defdvarnames - 1);
}

// ---- values ----

double user_variable_value(int v, const int* subs, int n) {
    long long c = v + (n > 0 ? subs[0] : 0);
    for (int i = 1; i < n; ++i) {
        if (c < 0 || c >= Maxvars) error_exit("Variable does not exist");
        c = cell_as_number(static_cast<int>(c)) + subs[i];
    }
    if (c < 0 || c >= Maxvars) error_exit("Variable does not exist");
    return cell_value(static_cast<int>(c));
}

void print_user_variable_name(int v, int from, int to, const int* subs) {
    if (v >= 0 && v < Maxvars && usvarname && usvarname[v])
        print_strings(usvarname[v]);
    else
        print_strings(int_to_str(v));
    if (to <= from) return;
    print_strings("[");
    for (int i = from; i < to; ++i) {
        print_strings(" ", int_to_str(subs[i]));
    }
    print_strings("]");
}

}  // namespace zem
