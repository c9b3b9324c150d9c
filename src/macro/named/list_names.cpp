// Named expressions of the macro language: names that write lists of values into the target
// array of the running assignment (node lists and flags of a tree, sorted positions, random
// orders, group correspondences, frequencies and Bremer supports).
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/frequency_cmds.h"
#include "consensus/group_compat.h"
#include "consensus/group_matches.h"
#include "data/data.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/named_rows.h"
#include "macro/named/tree_group_args.h"
#include "parallel/parallel.h"
#include "parallel/sector_data.h"
#include "search/schsup/search_frame.h"
#include "search/sector_maps.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "trees/random_order.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include "taxonomy/matchtax.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zem {

// ---- tracked sectors ----

tracked_sector_chart read_tracked_sector_chart(const char* name) {
    // Accepted are a tracked search at exactly the first level, a slave process, or a slave that
    // is running a sector; a tracked search one level deeper is refused. The test comes before any
    // chart is touched, so the code below can choose its source by recursion level alone.
    if (!(ss_recurse_level == 1 && is_tracked_sectsch) && !iamslave && !slave_running_a_sector) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Expression \"%s\" recognized only from first-level tracked sectorial "
                      "searches",
                      name);
        error_exit(aprinbuf);
    }
    // The braces zero every field, so a chart or tree that is not found stays null with limit 0.
    tracked_sector_chart c{};
    if (ss_recurse_level > 0) {
        c.chart = outer_tracking_chart();
        // The limit follows the chart: with no chart it is 0, so a loop bounded by the limit never
        // reads through the null pointer.
        c.limit = c.chart ? sectsch_tracking_limit : 0;
        c.big = outer_sector_tree();
    } else {
        // A task running a sector keeps the chart and the tree its master sent.
        c.chart = psect_backtrack_chart.data();
        // Capped by the real size of the vector, so that an index below the limit is also inside
        // the chart. A stored limit of 40 with 30 entries gives 30.
        c.limit = std::min(psect_backtrack_limit, static_cast<int>(psect_backtrack_chart.size()));
        c.big = psect_original_tree.empty() ? nullptr : psect_original_tree.data();
    }
    // Without the big tree nothing can be matched. A limit of 0 makes loops over the chart empty
    // and makes tracked_node_in_tree give -1 for any node, so callers need no null test of their
    // own.
    if (!c.big) c.limit = 0;
    return c;
}

// Gives the node of the stored tree that matches a node of the big tree, or -1. The range is
// tested before the chart is read, which is what keeps a null chart with limit 0 from being read.
// A negative chart entry also gives -1; callers take a result of 0 or more as found. The tree
// number must have been checked before.
int tracked_node_in_tree(const tracked_sector_chart& c, int node, int tree) {
    if (node < 0 || node >= c.limit || c.chart[node] < 0) return -1;
    return equivalent_node(c.big, c.chart[node], mem_tree[tree]);
}

namespace {

// Room for one value per node, taken from the arena's low end. The caller must have a
// ram_low_scope open, and the array must not be used after that scope closes. Where zeros are
// needed, the code asks for ram_low_array_zero instead.
int32_t* named_list_node_scratch() { return ram_low_array<int32_t>(static_cast<uint64_t>(nodz)); }

// Cells are counted from shifted_liststart, so call this only after prepare_value_array has
// accepted the length.
void write_named_list_cell(int i, double v) { store_cell_value(shifted_liststart + i, v); }

// Reads back the cell at liststart, not at shifted_liststart: when the two differ, the value of
// the expression is not the first element just written. It is cut to a whole number, so a cell
// holding 2.7 gives 2 while the cell itself keeps 2.7.
double named_list_result() { return std::trunc(cell_value(liststart)); }

// Writes n values (already checked against the target) and gives the list's result.
double write_named_node_list(const int32_t* values, int n) {
    for (int i = 0; i < n; ++i) write_named_list_cell(i, values[i]);
    listsize = n;
    return named_list_result();
}

// "[ T N ]" with N a node present in T.
void read_named_list_tree_node(int* t, int* n) {
    *t = read_opening_tree_number();
    *n = read_macro_integer();
    // The node can only be judged against its tree, so this waits until both numbers are read;
    // after it, n can index arrays of that tree.
    check_stored_tree_node(*t, *n);
    expect_closing_bracket();
}

// Takes the list from descendant_list as it comes, ancestors first. Passing nt as the lower bound
// keeps terminals out, where grouplist passes 0 to get them. The length is known only after the
// list is built, so the target is checked between building and writing.
double expr_uplist() {
    int t, n;
    read_named_list_tree_node(&t, &n);
    ram_low_scope scratch;
    int32_t* list = named_list_node_scratch();
    int k = descendant_list(list, mem_tree[t], nt, n);
    prepare_value_array(k, "Uplist");
    return write_named_node_list(list, k);
}

// The same walk as uplist, started at the root node nt, then reversed.
double expr_downlist() {
    int t = read_opening_tree_number();
    expect_closing_bracket();
    ram_low_scope scratch;
    int32_t* list = named_list_node_scratch();
    int k = descendant_list(list, mem_tree[t], nt, nt);
    prepare_value_array(k, "Downlist");
    // Reversing a list with ancestors first puts descendants before ancestors: 10, 12, 11 becomes
    // 11, 12, 10. The two indexes meet in the middle, so lists of 0 or 1 nodes are left alone.
    for (int i = 0, j = k - 1; i < j; ++i, --j) std::swap(list[i], list[j]);
    return write_named_node_list(list, k);
}

// The children of n in sister order into out; for repspoly each child is replaced by the
// terminal reached through first descendants. Returns their number.
int named_list_children(int t, int n, int32_t* out, bool representatives) {
    // These three arrays come from the scope the caller holds, so they last as long as the out
    // array and are released with it.
    int32_t* first = named_list_node_scratch();
    int32_t* next = named_list_node_scratch();
    int32_t* last = named_list_node_scratch();
    build_child_lists(mem_tree[t], first, next, last, nullptr);
    int k = 0;
    // Each node's children form a chain: first gives the eldest, next the following sister, and a
    // negative number ends it.
    for (int c = first[n]; c >= 0; c = next[c]) {
        int r = c;
        // Terminals are numbered below nt, so the descent stops at the first one. With nt = 5,
        // first[7] = 6 and first[6] = 2, child 7 is replaced by 2. It relies on every internal
        // node below n having a child.
        if (representatives)
            while (r >= nt) r = first[r];
        out[k++] = r;
    }
    return k;
}

double children_list_expression(bool representatives, const char* label) {
    int t, n;
    read_named_list_tree_node(&t, &n);
    // A terminal has no children, so its own number is the value and the length is 1; neither the
    // scratch nor the target array is used.
    if (n < nt) {
        listsize = 1;
        return n;
    }
    ram_low_scope scratch;
    int32_t* list = named_list_node_scratch();
    int k = named_list_children(t, n, list, representatives);
    prepare_value_array(k, label);
    return write_named_node_list(list, k);
}

double expr_deslist() { return children_list_expression(false, "Deslist"); }
double expr_repspoly() { return children_list_expression(true, "Repspoly"); }

double expr_grouplist() {
    int t, n;
    read_named_list_tree_node(&t, &n);
    ram_low_scope scratch;
    int32_t* list = named_list_node_scratch();
    int32_t* terminals = named_list_node_scratch();
    int all = descendant_list(list, mem_tree[t], 0, n);
    int k = 0;
    // Walks backwards, so the terminals come out in the reverse of the order of descendant_list.
    // With nt = 5, the list 7, 3, 6, 1, 2 gives 2, 1, 3.
    for (int i = all - 1; i >= 0; --i)
        if (list[i] < nt) terminals[k++] = list[i];
    prepare_value_array(k, "Grouplist");
    return write_named_node_list(terminals, k);
}

// withonly (all terminals below in the list) and withsome (some terminal below in it).
double taxon_list_flags(bool all, const char* label) {
    // The flags go up the tree from the listed terminals: each internal node is decided from the
    // flags of its children alone. The tree is read first because its node count is the length of
    // the array, which is checked before the taxon list is parsed.
    int t = read_opening_tree_number();
    const int32_t* tree = mem_tree[t];
    int count = stored_tree_node_count(t);
    prepare_value_array(count, label);
    ram_low_scope scratch;
    uint8_t* listed = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    parse_scope_list(listed, 0, nt, "taxon", taxname);
    expect_closing_bracket();
    int32_t* marks = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* order = named_list_node_scratch();
    int32_t* first = named_list_node_scratch();
    int32_t* next = named_list_node_scratch();
    // Only entries equal to SCOPE_LISTED count; any other mark left by the parsing becomes 0.
    for (int v = 0; v < nt; ++v) marks[v] = listed[v] == SCOPE_LISTED;
    int k = descendant_list(order, tree, nt, nt);
    build_child_lists(tree, first, next, named_list_node_scratch(), nullptr);
    // The order has ancestors first, so going backwards settles all children before their parent;
    // forwards, a node would read flags of internal children that are still 0.
    for (int i = k - 1; i >= 0; --i) {
        int v = order[i];
        // The starting value is the answer when no child objects: 1 until an unmarked child clears
        // it, or 0 until a marked child sets it. A node with children flagged 1 and 0 gets 0 for
        // withonly and 1 for withsome.
        int on = all ? 1 : 0;
        for (int c = first[v]; c >= 0; c = next[c]) {
            if (all && !marks[c]) on = 0;
            if (!all && marks[c]) on = 1;
        }
        marks[v] = on;
    }
    // Starts at 0, so terminals get cells too, holding 1 if they were in the list. The cell index
    // is the node number.
    for (int v = 0; v < count; ++v) write_named_list_cell(v, marks[v]);
    return named_list_result();
}

double expr_withonly() { return taxon_list_flags(true, "Withonly"); }
double expr_withsome() { return taxon_list_flags(false, "Withsome"); }

double expr_supplist() {
    int t = read_opening_tree_number();
    int rule = get_collapse_rule();
    if (rule == 4) error_exit("Sorry, this option is not available\nfor collapsing rules 4");
    int count = stored_tree_node_count(t);
    prepare_value_array(count, "Supplist");
    expect_closing_bracket();
    // Rule 4 has been refused above, so the first branch serves rules up to 3 and the second rules
    // from 5 on. Either must run before the nodes are marked.
    if (rule < 5)
        prepare_optimization();
    else
        init_search_state();
    ram_low_scope scratch;
    int32_t* marks = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* copy = named_list_node_scratch();
    // The marking gets a copy as its working tree, so it cannot alter the tree in the buffer,
    // which is still needed for the constraints below.
    std::memcpy(copy, mem_tree[t], static_cast<size_t>(nodz) * sizeof(int32_t));
    mark_unsupported_nodes_arg(copy, marks, nullptr);
    if (do_constraints) {
        alloc_upconstmat();
        prepare_tree_constraints(mem_tree[t], marks);
    }
    // The marks say which nodes collapse, so they are inverted: mark 1 becomes 0, mark 0 becomes
    // 1. The loop starts at nt, and cells below that are not written here.
    for (int v = nt; v < count; ++v) write_named_list_cell(v, 1 - marks[v]);
    return named_list_result();
}

// The blocks in which taxon T has data, each once, in character order (a landmark character:
// some point of T's configuration is known). listsize and the value: the number minus 1.
double expr_blocklist() {
    int t = expect_opening_bracket();
    check_taxon_number(t);
    expect_closing_bracket();
    // Characters outside defined blocks (block 0) are not listed; room for one block at least.
    prepare_value_array(nblocks > 0 ? nblocks : 1, "Blocklist possibly");
    // Starts one short because it is raised before each write: it is then both the index of the
    // last cell written and the value returned. Three blocks leave 2, and none leaves -1.
    listsize = -1;
    uint32_t last = 0;
    for (int c = 0; c < nc; ++c) {
        bool known = charcodes[c].type == 16 ? lm_taxon_has_points(t, c) != 0
                                             : cell_at(t, c) != MISSING;
        // Only the last block listed is remembered, so listing each block once rests on the
        // characters of a block being adjacent. Known characters in blocks 1, 1, 2, 3 give 1, 2,
        // 3. A block whose characters are all unknown for the taxon does not appear.
        if (!known || charcodes[c].block == last) continue;
        last = charcodes[c].block;
        write_named_list_cell(++listsize, last);
    }
    return listsize;
}

// show_matched_varname back to 0 however the reading ends.
struct sortlist_varname_guard {
    sortlist_varname_guard() { show_matched_varname = 1; }
    ~sortlist_varname_guard() { show_matched_varname = 0; }
};

double expr_sortlist() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    int v;
    {
        sortlist_varname_guard guard;
        v = read_macro_integer();
        // A variable given by name already has its final number; a plain number counts from
        // addatvar. With addatvar at 10, a typed 3 means variable 13.
        if (!matched_varname) v += addatvar;
    }
    check_variable_number(v);
    if (v < 0) error_exit("Variable does not exist");
    int n = read_macro_integer();
    if (n < 0) error_exit("Give number");
    // Summed as long long so that a very large count cannot wrap round and pass the test.
    if (static_cast<long long>(v) + n >= Maxvars)
        error_exit("Variable", int_to_str(v), "can have only", int_to_str(Maxvars - v), "values");
    expect_closing_bracket();
    prepare_value_array(n, "Sorted list");
    // With no values there is no index[0] to return below.
    if (n == 0) return 0;
    ram_low_scope scratch;
    double* values = ram_low_array<double>(static_cast<uint64_t>(n));
    int* index = ram_low_array<int>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) {
        // All values are copied before the first position is written, so the target array may
        // overlap the variables being sorted.
        values[i] = cell_value(v + i);
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused along with values of 1e10 or more in size.
        if (!(std::fabs(values[i]) < 1e10)) error_exit("Values to sort must lie below 1e10");
    }
    sort_index_by_value(values, index, n);
    for (int i = 0; i < n; ++i) write_named_list_cell(i, index[i]);
    // The position of the smallest value, returned directly from the index. Values 5, 2, 9 give
    // the list 1, 0, 2 and the value 1.
    return index[0];
}

// The program's seed comes back however the order ends.
struct randomlist_seed_guard {
    int was = ranseed;
    ~randomlist_seed_guard() { ranseed = was; }
};

double expr_randomlist() {
    int n = expect_opening_bracket();
    int m = 0;
    // M is optional, and a fraction is cut off: 2.9 counts as 2.
    if (peek_nonblank() != ']') m = static_cast<int>(std::trunc(read_macro_value()));
    expect_closing_bracket();
    if (n < 0) error_exit("Give number");
    prepare_value_array(n, "Randomlist");
    ram_low_scope scratch;
    // One entry more than needed, so the request is not for zero entries when n is 0.
    int* order = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    {
        randomlist_seed_guard guard;
        // The order is drawn from a number of the macro generator, so it follows the macro seed,
        // and the guard keeps the draw from disturbing the program's own random sequence.
        ranseed = macro_random();
        random_order_masked(n, order, -1, nullptr);
    }
    // M is added as a double, so a large M cannot overflow an int. With N = 3 and M = 5, the order
    // 2, 0, 1 is written as 7, 5, 6.
    for (int i = 0; i < n; ++i) write_named_list_cell(i, static_cast<double>(order[i]) + m);
    listsize = n;
    return named_list_result();
}

double expr_splitgroup() {
    int t1 = read_opening_tree_number();
    int n = read_macro_integer();
    // The node is only checked against the node count of T1, which keeps the index inside the
    // tree.
    if (n < 0 || n >= stored_tree_node_count(t1)) raise_no_such_node();
    int t2 = read_macro_integer();
    check_tree_number(t2);
    double limit = read_float_arg();
    expect_closing_bracket();
    ram_low_scope scratch;
    int32_t* out = named_list_node_scratch();
    int k = split_group(mem_tree[t1], n, mem_tree[t2], out, limit);
    prepare_value_array(k, "Splitgroup");
    // Written from the last node found to the first, so 8, 6, 9 in out becomes 9, 6, 8 in the
    // array.
    for (int i = 0; i < k; ++i) write_named_list_cell(i, out[k - 1 - i]);
    listsize = k;
    return named_list_result();
}

double expr_grptogrp() {
    int t1 = read_macro_integer();
    check_tree_number(t1);
    int t2 = read_macro_integer();
    check_tree_number(t2);
    ram_low_scope scratch;
    int8_t* taxa = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    // The taxon list is optional. When the parsing reports nothing listed, the marks are cleared
    // again, so the comparison gets the same zeros as when no list is given.
    if (peek_nonblank() == '/') {
        read_nonblank();
        if (!parse_scope_list(reinterpret_cast<uint8_t*>(taxa), 0, nt, "taxon", taxname))
            std::memset(taxa, 0, static_cast<size_t>(nt));
    }
    int count = stored_tree_node_count(t2);
    prepare_value_array(count, "Group-to-group (\"grptogrp\")");
    std::snprintf(treetitle, sizeof treetitle, "Tree %i (group equivalences with tree %i)", t2,
                  t1);
    // Indexed by node of t2 and holding nodes of t1, which is why the array length above comes
    // from t2.
    int32_t* corr = named_list_node_scratch();
    show_group_matches(mem_tree[t1], mem_tree[t2], corr, taxa, 0);
    for (int v = 0; v < count; ++v) write_named_list_cell(v, corr[v]);
    listsize = count;
    return named_list_result();
}

// The nodes of the big tree whose group tree T has ("biginsect"), or lacks ("bignotsect").
double big_tree_nodes_in_sector(const char* name, bool inside) {
    // Read before the tree number, so use outside a tracked sector is reported before anything
    // else in the arguments.
    const tracked_sector_chart c = read_tracked_sector_chart(name);
    const int t = read_opening_tree_number();
    expect_closing_bracket();
    ram_low_scope scratch;
    // At least one entry is requested, even when the limit is 0 and the loop does not run.
    int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(std::max(c.limit, 1)));
    int k = 0;
    // One test serves both names: a node is kept when being found equals the side asked for. Nodes
    // with a negative chart entry are in neither list, so the two lists together hold the charted
    // nodes and not necessarily the whole big tree.
    for (int i = 0; i < c.limit; ++i)
        if (c.chart[i] >= 0 && (tracked_node_in_tree(c, i, t) >= 0) == inside) list[k++] = i;
    prepare_value_array(k, inside ? "Biginsect" : "Bignotsect");
    return write_named_node_list(list, k);
}

double expr_biginsect() { return big_tree_nodes_in_sector("biginsect", true); }
double expr_bignotsect() { return big_tree_nodes_in_sector("bignotsect", false); }

// matchtax[T] options: the matching reads its own options (with the two trees).
double expr_matchtax() {
    int t = expect_opening_bracket();
    check_taxon_number(t);
    expect_closing_bracket();
    ram_low_scope scratch;
    int* out = ram_low_array<int>(static_cast<uint64_t>(nt) + 2);
    // The sign is only peeked at and stays in the input for the heuristic matching to read.
    if (peek_nonblank() == '!')
        taxmatch_heuristic(t, out);
    else
        taxmatch_exhaustive(t, out);
    // The matching leaves its count in listsize; it is kept in a local while the target is
    // prepared and written, and put back afterwards.
    int count = listsize;
    prepare_value_array(count, "Match list");
    for (int i = 0; i < count; ++i) write_named_list_cell(i, out[i]);
    listsize = count;
    return named_list_result();
}

// Has the signature that prepare_value_array_fn expects, so a run can check the target once it
// knows its own count.
void check_frequency_list_room(int n, const char* label) { prepare_value_array(n, label); }

// freqlist and freqdlist: the run checks the room itself, then the internal nodes' values. The
// runs' blocks stay until the command ends (the runs move the arena's low end themselves).
double frequency_list_expression(int (*run)(int32_t**, int)) {
    // The count is not known yet, so the target is prepared with length 0 first; the run needs
    // shifted_liststart as an argument.
    prepare_value_array(0, "Frequency list");
    prepare_value_array_fn = check_frequency_list_room;
    int32_t* values = nullptr;
    int count = run(&values, shifted_liststart);
    // The cell index is the node number, so the value of node nt goes to cell nt and not to the
    // start of the array.
    for (int v = nt; v < count; ++v) write_named_list_cell(v, values[v]);
    listsize = count;
    return named_list_result();
}

double expr_freqlist() { return frequency_list_expression(freqlist_run); }
double expr_freqdlist() { return frequency_list_expression(freqdlist_run); }

double expr_bremlist() {
    prepare_value_array(0, "Bremer list");
    // The run must be told its room beforehand: all cells from the start of the list to Maxvars,
    // or the size of the first dimension when macprotmod is on and the target has dimensions. With
    // Maxvars 1000 and a start at 200 that is 800, or 50 for an array declared with 50.
    long long room = Maxvars - static_cast<long long>(shifted_liststart);
    if (macprotmod && var_dims(shifted_liststart) >= 1)
        room = var_dim_size(shifted_liststart, 0);
    double* values = nullptr;
    // The room is computed as long long and capped at the largest int before it is narrowed.
    int count = bremlist_run(&values, static_cast<int>(room < 0x7FFFFFFF ? room : 0x7FFFFFFF), 0);
    for (int v = nt; v < count; ++v) write_named_list_cell(v, values[v]);
    listsize = count;
    return named_list_result();
}


// impwtlist or impwtlist[C]: the cost of each further extra step under implied weighting,
// relative to the first (the table's size is the count; n - 1 values are written, the first 1).
// With C under several concavities and extended implied weighting, C's own function.
double expr_impwtlist() {
    // Chooses a table w of costs by number of extra steps, with n entries, and a unit d; the list
    // is then the successive differences of w divided by d. The branches differ only in where w, n
    // and d come from.
    int c = -1;
    const bool one_char = peek_nonblank() == '[';
    if (one_char) {
        read_nonblank();
        c = read_macro_integer();
        expect_closing_bracket();
    }
    // Without data there is no table to read, so the value is 1 with an empty list.
    if (!datonlytag) {
        listsize = 0;
        return 1;
    }
    if (one_char) {
        check_character_number(c);
        prepare_optimization();  // locks its tables first: the scratch below is released above them
    }
    ram_low_scope scratch;
    const double* w = nullptr;
    double d = 0;
    int n = 0;
    if (!one_char) {
        weight_table_rec t = scratch_weight_table(1);
        w = t.fit;
        n = t.h;
    } else {
        // The table of all characters, of the size it is built with: the set-up of an
        // optimization may hold a table of another size (that of the weighting sets).
        auto common_table = [&] {
            weight_table_rec t = scratch_weight_table(1);
            w = t.fit;
            n = t.h;
        };
        const char_code_rec& cc = charcodes[c];
        // The character's own number of steps sets the length, though the branches below may
        // replace it with the size of the table they use.
        n = cc.continuous ? static_cast<int>(cc.cont_max) : cc.max_steps;
        if (multik_is_on && xdovodu_stat) {
            if (xdovodu_fixwt_user && xdovodu_fixwt_user[c]) {
                // A fixed weight costs the same for every step, so the table is a straight line.
                // Here d is set from the common table, so the first value need not be 1: a factor
                // of 0.5 with a common first step of 0.25 writes 2 in every cell.
                double* fixed = ram_low_array<double>(static_cast<uint64_t>(n > 0 ? n : 1));
                for (int i = 0; i < n; ++i) fixed[i] = i * xdovodu_factor;
                w = fixed;
                d = fitf[1] - fitf[0];
            } else {
                // The character's entry is set to -1 just for the call that builds its table and
                // restored straight after, so later work finds its set unchanged.
                int32_t kept = xdovodu_isinset_true ? xdovodu_isinset_true[c] : 0;
                if (xdovodu_isinset_true) xdovodu_isinset_true[c] = -1;
                double* own = nullptr;
                int entries = char_fit_tables(&own, c, nullptr);
                if (xdovodu_isinset_true) xdovodu_isinset_true[c] = kept;
                if (own) {
                    w = own;
                    // The table may be shorter than the character's steps; n is lowered so that
                    // w[i + 1] stays inside it.
                    if (n > entries) n = entries;
                } else {
                    common_table();  // an inactive character has no table of its own
                }
            }
        } else {
            common_table();
        }
    }
    // Unless a fixed weight has set it, the unit is the first step of the chosen table, which
    // makes the first value 1.
    if (d == 0) d = w[1] - w[0];
    prepare_value_array(n > 1 ? n - 1 : 1, "Weight list");
    write_named_list_cell(0, n > 1 ? (w[1] - w[0]) / d : 1);
    // The condition stops where w[i + 1] is the last entry. The table 0, 0.5, 0.75, 0.85 has n = 4
    // and d = 0.5 and gives 1, 0.5, 0.2 in three cells.
    for (int i = 1; i + 1 < n; ++i) write_named_list_cell(i, (w[i + 1] - w[i]) / d);
    listsize = n;
    return named_list_result();
}

}  // namespace

// The functions above are local to this unit and are reached through these rows of name, help text
// and function. The row of nulls marks the end, so new names go before it.
const named_expression_row named_rows_lists[] = {
    {"uplist", "uplist[T N]: the internal nodes of the group of node N of tree T, top-down",
     expr_uplist},
    {"downlist", "downlist[T]: the internal nodes of tree T, descendants before ancestors",
     expr_downlist},
    {"deslist", "deslist[T N]: the direct descendants of node N of tree T (a terminal: N)",
     expr_deslist},
    {"repspoly",
     "repspoly[T N]: for each direct descendant of node N of tree T, a terminal within it",
     expr_repspoly},
    {"grouplist", "grouplist[T N]: the terminals of the group of node N of tree T",
     expr_grouplist},
    {"withonly", "withonly[T list]: for each node of tree T, 1 when all its terminals are in "
                 "the taxon list",
     expr_withonly},
    {"withsome", "withsome[T list]: for each node of tree T, 1 when some of its terminals are "
                 "in the taxon list",
     expr_withsome},
    {"supplist", "supplist[T]: for each internal node of tree T, 1 when it is supported (0 "
                 "when it collapses)",
     expr_supplist},
    {"blocklist", "blocklist[T]: the blocks in which taxon T has data (returns their number "
                  "minus 1)",
     expr_blocklist},
    {"sortlist", "sortlist[V N]: the positions of the N values from variable V in increasing "
                 "order of value",
     expr_sortlist},
    {"randomlist", "randomlist[N M]: a random order of the N numbers from M (0 when not "
                   "given), after \"macseed\"",
     expr_randomlist},
    {"splitgroup", "splitgroup[T1 N T2 L]: the nodes of T2 holding at least the part L of the "
                   "group N of T1",
     expr_splitgroup},
    {"grptogrp", "grptogrp T1 T2 /taxa: for each node of T2, the node of T1 with the same "
                 "group (-1 none)",
     expr_grptogrp},
    {"matchtax", "matchtax[T] options: the taxa that may correspond to taxon T (-1: no synonym)",
     expr_matchtax},
    {"biginsect", "biginsect[T]: the nodes of the big tree with a corresponding node in tree T "
                  "(tracked sectors)",
     expr_biginsect},
    {"bignotsect", "bignotsect[T]: the nodes of the big tree without a corresponding node in "
                   "tree T (tracked sectors)",
     expr_bignotsect},
    {"freqlist", "freqlist options of \"majority\": the frequency of every internal node (0 "
                 "for terminals)",
     expr_freqlist},
    {"freqdlist", "freqdlist options of \"freqdifs\": the frequency difference of every "
                  "internal node",
     expr_freqdlist},
    {"bremlist", "bremlist options of \"bsupport\": the Bremer support of every internal node",
     expr_bremlist},
    {"impwtlist", "impwtlist or impwtlist[C]: the relative weights of successive extra steps "
                  "under implied weights",
     expr_impwtlist},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
