// The option lists the tree comparisons share ("N/M/L") and the printing
// of one row of values per reference tree. Lists live at the arena's low end, as the caller's.
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

namespace {

// A tree list into flags; nothing listed means every tree.
void cl_read_tree_list(int8_t* flags) {
    int n = trees_in_mem;
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(flags), 0, n, "tree", nullptr))
        std::memset(flags, 1, static_cast<size_t>(n));
}

bool cl_any_selected(const int8_t* flags) {
    for (int i = 0; i < trees_in_mem; ++i)
        if (flags[i] >= 1) return true;
    return false;
}

}  // namespace

void read_two_lists_and_taxa(int8_t* first, int8_t* second, int8_t* taxa, bool stop_at_semicolon) {
    int n = trees_in_mem;
    std::memset(second, 1, static_cast<size_t>(n));
    if (taxa) std::memset(taxa, 0, static_cast<size_t>(nt));
    cl_read_tree_list(first);
    int c = peek_nonblank();
    if (stop_at_semicolon && c == ';') {
        read_nonblank();
    } else if (c == '/') {
        read_nonblank();
        cl_read_tree_list(second);
        if (peek_nonblank() == '/') {
            read_nonblank();
            if (taxa) {
                parse_scope_list(reinterpret_cast<uint8_t*>(taxa), 0, nt, "taxon", taxname);
                for (int t = 0; t < nt; ++t)
                    if (taxa[t] < 1) taxa[t] = 0;
            }
        }
    }
    if (!cl_any_selected(first)) error_exit("First tree list contains no trees!");
    if (!cl_any_selected(second)) error_exit("Second tree list contains no trees!");
}

void print_comparison_row(double* row) {
    int was = breakable;
    breakable = 0;
    printable_floats(0, trees_in_mem, row);
    breakable = was;
}

}  // namespace zem
