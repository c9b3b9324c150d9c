// The argument readers that named expressions and the commands taking user arrays share:
// blocks, groups and string words, the checks of the array that receives a list of values,
// the current rearrangement of a sprit/tbrit body, and the one-line error raisers.
#include "macro/expr_args.h"
#include "data/data.h"
#include "data/groups.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstring>

namespace zem {

// Turns typed arguments into numbers, words and checked target arrays for the commands that call
// it. A target is handled in two steps through shared state: read_list_target_reference records
// the variable in liststart and the cell reached in shifted_liststart, and then
// prepare_value_array or check_two_dim_array moves to the sub-array, if there is one, and compares
// its dimensions with the values to come. The reference must therefore be read before either
// check. Words go into the two slots of macstr. Bad input ends in an error message, not in a
// return code.
char macstr[2][MACSTR_SIZE];
int swap_clip_node = 0, swap_reroot_node = 0, swap_dest_node = 0;

// Accepts a block by number or by name. Blocks count from 1, and when a name fits several the
// lowest numbered one is returned.
int read_block_arg() {
    if (std::isdigit(peek_nonblank())) {
        int b = read_macro_integer();
        if (b > nblocks) error_printf("Only %i blocks (1-%i) defined", nblocks, nblocks);
        return b;
    }
    read_word();
    if (!blockname) error_exit("No block called", cmdname);
    for (int b = 1; b <= nblocks; ++b)
        if (blockname[b] && match_option(cmdname, blockname[b]) == 0) return b;
    error_exit("No block called", cmdname);
}

// Takes the opening bracket and a number or name, and leaves the closing bracket to the caller. A
// number is returned as typed, without comparing it with the number of groups.
int read_group_arg(int kind) {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    if (std::isdigit(peek_nonblank())) return read_macro_integer();
    char name[STR_SPACE_SIZE];
    int n = 0;
    int c = read_nonblank();
    for (;;) {
        bool ends = c <= 32 || std::strchr("!&(*+-/;<=>[]{}.@|)", c) != nullptr;
        // A name stops at a blank, a control character, one of the punctuation marks or after
        // Namesize characters, so the buffer needs room for Namesize plus the final zero.
        if (ends || n >= Namesize) break;
        name[n++] = static_cast<char>(c);
        c = gtch();
    }
    name[n] = 0;
    ungtch();  // the character that ended the name ("]" or a blank) belongs to the caller
    char** names = nullptr;
    int count = NUM_GROUPS;
    const char* what = "character";
    switch (kind) {
    case 'a':
        names = taxgroupname;
        what = "taxon";
        break;
    case 't':
        names = treegroupname;
        // Tree groups have their own count; the other kinds are searched over NUM_GROUPS entries.
        count = num_treegroups;
        what = "tree";
        break;
    case 'h':
        names = hostgroupname;
        what = "host";
        break;
    default:
        names = chargroupname;
        break;
    }
    // Unnamed groups are passed over, so an empty name matches none of them. The whole name must
    // agree, including case.
    for (int g = 0; names && g < count; ++g)
        if (names[g] && names[g][0] && std::strcmp(names[g], name) == 0) return g;
    error_printf("Expected number or name for a %s-group", what);
}

// The word runs up to the first blank or control character, which is consumed. A word that does
// not fit is refused, not cut, and one place is kept for the final zero.
void read_string_word(int slot) {
    int c = read_nonblank();
    int n = 0;
    while (c > 32) {
        if (n == MACSTR_SIZE - 1) error_exit("String too long");
        macstr[slot][n++] = static_cast<char>(c);
        c = gtch();
    }
    macstr[slot][n] = 0;
}

// The target given with subscripts becomes the sub-array its cell holds.
void take_subarray_target() {
    // For variable 10 with the cell reached at 12 and 40 stored there, liststart becomes 12 and
    // shifted_liststart 40. The two still differ afterwards, so a second call would follow cell 40
    // as well; call it once for each reference read.
    if (liststart == shifted_liststart) return;
    long long first = cell_as_number(shifted_liststart);
    if (first < 0 || first >= Maxvars) error_exit("Variable does not exist");
    liststart = shifted_liststart;
    shifted_liststart = static_cast<int>(first);
}

// Checks that n values fit in the target and returns its entry in vardimis, or null without
// protection, when there are no dimensions to check. Fewer values than cells are accepted.
uint32_t* prepare_value_array(int n, const char* text) {
    take_subarray_target();
    dims_already_checked = 1;
    if (static_cast<long long>(shifted_liststart) + n >= Maxvars)
        error_exit("Cannot store", int_to_str(n), "values in variable");
    if (!macprotmod) return nullptr;
    int d = var_dims(shifted_liststart);
    if (d < 1) error_exit(text, "requires arrays");
    // Mode 2 wants exactly one dimension. Mode 1 also takes arrays with more, and then only the
    // size of the first dimension is compared.
    if (macprotmod == 2 && d != 1) error_exit(text, "requires 1-dimensional arrays");
    uint32_t size = var_dim_size(shifted_liststart, 0);
    if (static_cast<uint32_t>(n) > size)
        error_exit(text, "has", int_to_str(n), "values, but array can store only",
                   int_to_str(size));
    return vardimis[shifted_liststart];
}

void check_two_dim_array(int rows, int cols, const char* text) {
    take_subarray_target();
    dims_already_checked = 1;
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
    int d = var_dims(shifted_liststart);
    // Mode 2 wants exactly two dimensions, while mode 1 takes two or more.
    if ((macprotmod == 2 && d != 2) || d < 2) error_exit(text, "requires 2-dimensional arrays");
    int r = static_cast<int>(var_dim_size(shifted_liststart, 0));
    int s = static_cast<int>(var_dim_size(shifted_liststart, 1));
    // Each dimension is compared by itself: 3x4 values fit a 5x4 array but not a 4x3 one, although
    // both would have enough cells.
    if (rows > r || cols > s)
        error_printf("%s uses %ix%i values, array can store only %ix%i", text, rows, cols, r, s);
}

int read_one_dim_array(int n) {
    show_matched_varname = 1;
    int v = read_macro_integer();
    if (!matched_varname) v += addatvar;
    show_matched_varname = 0;
    check_variable_number(v);
    if (v < 0) error_exit("Variable does not exist");
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
    if (var_dims(v) != 1) error_exit("Variable is not a 1-dim array");
    // A negative n counts as 0; converted directly to unsigned, -1 would become 4294967295 and no
    // array would be large enough.
    if (var_dim_size(v, 0) < static_cast<uint32_t>(n < 0 ? 0 : n))
        error_exit("Number of cells in variable doesn't contain enough values");
    return v;
}

double thismove_value(int option) {
    switch (option) {
    case 0:
        return swap_clip_node;
    case 1:
        return swap_reroot_node;
    default:
        return swap_dest_node;
    }
}

// Starts a new target: both starts are recorded and dims_already_checked is cleared, so the
// dimension checks apply again.
int read_list_target_reference() {
    show_matched_varname = 1;
    int v = read_macro_integer();
    if (!matched_varname) v += addatvar;
    show_matched_varname = 0;
    int cell = read_variable_reference(v);
    liststart = v;
    shifted_liststart = cell;
    dims_already_checked = 0;
    return cell;
}

int read_alignment_variable_name() { return read_list_target_reference(); }

// Reads the rows of a table into rows[1] to rows[r - 1], which the caller must provide with s
// places each; rows[0] is not written. The error message takes the name from liststart, so the
// variable must have been read beforehand with read_alignment_variable_name.
void read_alignment_variable(int cell, int32_t** rows, int r, int s) {
    int start = static_cast<int>(cell_as_number(cell));
    if (start < 0 || start >= Maxvars) error_exit("Variable does not exist");
    // Row 0 must hold its own column numbers; with s = 4 that is 0 1 2 3.
    for (int j = 0; j < s; ++j)
        if (start + j >= Maxvars || cell_value(start + j) != j) {
            const char* name = usvarname[liststart] ? usvarname[liststart] : int_to_str(liststart);
            error_printf("Sorry, values for variable \"%s\" are badly formed.\nFirst row must be "
                         "list of groups, 0-%i",
                         name, s - 1);
        }
    for (int i = 1; i < r; ++i) {
        // The cells after the first one hold the starts of the following rows, and each is checked
        // against Maxvars before it is read.
        long long row_cell = cell + i;
        if (row_cell >= Maxvars) error_exit("Variable does not exist");
        int row = static_cast<int>(cell_as_number(static_cast<int>(row_cell)));
        for (int j = 0; j < s; ++j) {
            if (row < 0 || row + j >= Maxvars) error_exit("Variable does not exist");
            rows[i][j] = low_32_bits(cell_value(row + j));
        }
    }
}

void raise_need_closing_bracket() { error_exit("Need closing brackets"); }
void raise_no_ambaln_data() {
    error_exit("Expression is valid only when data have been read,\nand sets of ambiguous homology "
               "defined.");
}
void raise_no_such_node() { error_exit("Tree doesn't have such node"); }
void raise_too_few_trees() { error_exit("Only", int_to_str(trees_in_mem), "trees in memory"); }
// Characters count from 0, so with nc at 50 the message offers 0 to 49.
void raise_bad_character_number() {
    error_exit("Character number required ( 0 -", int_to_str(nc - 1), ")");
}
void raise_bad_taxon_number() {
    error_exit("Taxon number required ( 0 -", int_to_str(nt - 1), ")");
}

}  // namespace zem
