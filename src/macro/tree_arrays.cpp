// Trees and tags in user arrays: the tags of the tag tree filled from an array and read back
// into one ("ttags"), the test of an array that holds a tree as an ancestor vector and the
// copies between such arrays and stored trees ("tvault !"), and the drawing coordinates of a
// tag-tree drawing saved in a two-dimensional array ("ttags & ... xysave").
#include "data/data.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/tree_tags.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

namespace {

const char* const tag_code_letters[5] = {"-", "Y", "N", " ", "X"};

// The integer part of a cell's value, held to the range of int (a value that is no number
// gives INT_MIN, which no check accepts).
int cell_integer_part(int c) {
    if (nofloats) return iusvar[c];
    double v = std::trunc(usvar[c]);
    if (std::isnan(v)) return INT_MIN;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

void write_tag(int node, const char* text) {
    std::snprintf(txtrmsg[node], static_cast<size_t>(maxtxtsz), "%s", text);
}

// The report of a copy: the variable's name, or its number.
void report_tag_copy(int v, bool to_tags) {
    if (!macroreport) return;
    if (usvarname && usvarname[v]) {
        if (to_tags)
            print_formatted("Copied values from user-variable %s to tree-tags", usvarname[v]);
        else
            print_formatted("Copied values from tree-tags to user-variable %s", usvarname[v]);
    } else if (to_tags) {
        print_formatted("Copied values from user-variable %i to tree-tags", v);
    } else {
        print_formatted("Copied values from tags to user-variable %i", v);
    }
    print_newline();
}

// The text of a value shown as a state of character c.
void state_tag_text(int c, int s, char* out, size_t size) {
    if (s < 0) {
        std::snprintf(out, size, "[-]");
        return;
    }
    if (charnames && statenames && statenames[c]) {
        if (static_cast<long long>(s) > static_cast<long long>(charcodes[c].num_states)) {
            std::snprintf(out, size, "[?]");
            return;
        }
        if (s < state_array_size(c) && statenames[c][s]) {
            std::snprintf(out, size, "%s", statenames[c][s]);
            return;
        }
    }
    std::snprintf(out, size, "%i", s);
}

// Where "xysave" stores: the first row cell of the checked target and its number of rows.
int svg_coordinate_rows_cell = -1;
int svg_coordinate_rows = 0;

}  // namespace

void variable_to_tags(int v, int count, int codes, int internal_only, int character) {
    std::snprintf(junkstr, sizeof junkstr, "%%.%if", macfloat_precision);
    char format[32];
    std::snprintf(format, sizeof format, "%s", junkstr);
    int i = 0;
    if (internal_only) {
        for (int t = 0; t < nt; ++t) txtrmsg[t][0] = 0;
        i = nt;
    }
    char text[512];
    if (character >= 0) {
        if (statenames && statenames[character]) calc_minmax_steps();
        for (; i < count; ++i) {
            state_tag_text(character, cell_integer_part(v + i), text, sizeof text);
            write_tag(i, text);
        }
    } else {
        for (; i < count; ++i) {
            double x = cell_value(v + i);
            if (codes && x < 0) {
                int s = cell_integer_part(v + i);
                if (s < -5 || s > -1) error_exit("Only integer values -1 to -5 translate into tags");
                write_tag(i, tag_code_letters[-s - 1]);
                continue;
            }
            std::snprintf(text, sizeof text, format, x);
            write_tag(i, text);
        }
    }
    report_tag_copy(v, true);
}

void tags_to_variable(int v, int count, int codes) {
    for (int i = 0; i < count; ++i) {
        const char* tag = txtrmsg[i];
        double value = 0;
        if (i < nt && txtr[i] == 0) {
            value = -1;
        } else if (*tag >= '0' && *tag <= '9') {
            value = std::strtod(tag, nullptr);
        } else if (codes) {
            int k = 0;
            while (k < 5 && std::strcmp(tag, tag_code_letters[k]) != 0) ++k;
            if (k == 5) error_exit("Wrong code in tags:", tag, "(can't convert into a number)");
            value = -(k + 1);
        } else if (*tag == '-') {
            value = 0.0 - std::strtod(tag + 1, nullptr);
        } else if (i == nt) {
            value = std::strtod(tag, nullptr);
        } else {
            error_printf("Sorry, tag for node %i is not a proper number (tag=\"%s\")", i, tag);
        }
        store_cell_value(v + i, value);
    }
    report_tag_copy(v, false);
}

void check_tree_array() {
    if (!datatag) error_exit("must read data before setting trees!");
    char* mark = ram_low_mark();
    int32_t* a = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int i = 0; i < nodz; ++i) a[i] = cell_integer_part(shifted_liststart + i);
    int r = a[nt];
    if (r <= nt || r > nodz)
        error_printf("wrong tree --ancestor of Ntax (=%i) must be %i-%i", nt, nt + 1, nodz);
    for (int i = 0; i < r; ++i) {
        if (i == nt) continue;
        int anc = a[i];
        bool inside = anc >= nt && anc < r;
        if (i < nt && !inside && anc != 0)
            error_printf("wrong tree --ancestor of terminal %i\n     (=%s) must be %i-%i "
                         "(0 to exclude from tree)",
                         i, taxname[i], nt, r - 1);
        if (i > nt && !inside)
            error_printf("wrong tree --ancestor of node %i must be %i-%i", i, nt, r - 1);
    }
    int32_t* below = ram_low_array_zero<int32_t>(static_cast<uint64_t>(r));
    for (int j = 0; j < r; ++j)
        if (j != nt && a[j] > 0) ++below[a[j]];
    for (int i = nt; i < r; ++i)
        if (below[i] < 2)
            error_printf("wrong tree --node %i has %i descendants (minimum is 2)", i, below[i]);
    // The rules above let internal nodes hang from one another in a ring, which no root is
    // above: every internal node must reach the root. Each node is walked once; a walk that
    // meets its own marks has found a ring, and the lowest node of all rings is reported.
    // below[] is reused: 0 not seen, 1 reaches the root, 2 + k on the walk from node k.
    for (int i = nt; i < r; ++i) below[i] = 0;
    below[nt] = 1;
    int ring_node = -1;
    for (int i = nt + 1; i < r; ++i) {
        int k = i;
        while (below[k] == 0) {
            below[k] = 2 + i;
            k = a[k];
        }
        bool ring = below[k] == 2 + i;
        if (ring) {
            int lowest = k;
            for (int m = a[k]; m != k; m = a[m]) lowest = m < lowest ? m : lowest;
            if (ring_node < 0 || lowest < ring_node) ring_node = lowest;
        }
        // Everything on this walk is settled: it reaches the root, or a ring (marked 1 all
        // the same, since the ring is reported once).
        for (int m = i; below[m] == 2 + i; m = a[m]) below[m] = 1;
    }
    if (ring_node >= 0) error_printf("wrong tree --node %i is its own ancestor", ring_node);
    ram_release_low(mark);
}

int read_tree_array_target(const char* text) {
    int var = read_tree_array_reference();
    prepare_value_array(nodz, text);
    return var;
}

int read_tree_array_reference() {
    if (peek_nonblank() == ';') error_exit("Expected name/number of variable");
    read_list_target_reference();
    return liststart;
}

void copy_tree_array(int32_t* tree) {
    int r = cell_integer_part(shifted_liststart + nt);
    for (int i = 0; i < nodz; ++i) tree[i] = i < r ? cell_integer_part(shifted_liststart + i) : 0;
}

void store_tree_array(const int32_t* tree) {
    int r = tree[nt];
    for (int i = 0; i < nodz; ++i) store_cell_value(shifted_liststart + i, i < r ? tree[i] : 0);
}

void read_svg_coordinates_variable() {
    read_tree_array_reference();
    int rows = txtr[nt];
    check_two_dim_array(rows, 2, "Saving SVG node coordinates");
    svg_coordinate_rows_cell = shifted_liststart;
    svg_coordinate_rows = rows;
}

void store_svg_node_coordinates(const int* x, const int* y) {
    for (int i = 0; i < svg_coordinate_rows; ++i) {
        long long row = cell_as_number(svg_coordinate_rows_cell + i);
        if (row < 0 || row + 1 >= Maxvars) error_exit("Variable does not exist");
        store_cell_value(static_cast<int>(row), x[i]);
        store_cell_value(static_cast<int>(row) + 1, y[i]);
    }
}

}  // namespace zem
