// The script library's comparisons of trees (the value forms of "tcomp" on an option text,
// SPR and flip distances), supports and frequencies per node, and the corresponding groups of
// two trees. Option texts are read as an input source of their own, without output; the
// source and the output switch come back however the call ends.
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/flip_distance.h"
#include "consensus/frequency_cmds.h"
#include "consensus/group_compat.h"
#include "consensus/group_matches.h"
#include "consensus/resampling_summaries.h"
#include "consensus/spr_distance.h"
#include "consensus/tree_compare.h"
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "search/schsup/resample.h"
#include "taxonomy/taxonomy.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

namespace {

// The name picks the measure and the text in the first argument supplies the rest. The value is
// computed before input goes out of scope, so the text is still being read from when the
// comparison runs.
double xlib_comparison(cs_node* call, const cs_value* a, const char* name) {
    xlib_option_input input(call, a, 0);
    return tree_comparison_from_input(name);
}

}  // namespace

// One name serves twice, as the script function and, turned into a string, as the measure asked of
// tree_comparison_from_input. An entry added below therefore has to use a name which that function
// knows.
#define XLIB_COMPARISON(fname)                                                              \
    CS_XLIB(fname) {                                                                         \
        (void)cls, (void)nargs;                                                              \
        r->d = xlib_comparison(call, a, #fname);                                             \
    }

XLIB_COMPARISON(osr)
XLIB_COMPARISON(tripdist)
XLIB_COMPARISON(tripdistp)
XLIB_COMPARISON(symcoeff)
XLIB_COMPARISON(symcoeffp)
XLIB_COMPARISON(discoeff)
XLIB_COMPARISON(clusdist)
XLIB_COMPARISON(aclusdist)
XLIB_COMPARISON(rfdist)
XLIB_COMPARISON(rrfdist)
XLIB_COMPARISON(rfdistp)
XLIB_COMPARISON(rrfdistp)
XLIB_COMPARISON(grpdist)
XLIB_COMPARISON(agrpdist)

// ---- SPR and flip distances ----

namespace {

// Distance and similarity come from the same search. Out of at most 12 moves, a distance of 3
// gives sprdiff 3 and sprsim 0.75.
double xlib_spr(cs_node* call, const cs_value* a, bool similarity) {
    const int t1 = static_cast<int>(a[0].i), t2 = static_cast<int>(a[1].i);
    const int reps = static_cast<int>(a[2].i), passes = static_cast<int>(a[3].i);
    xlib_check_tree(t1, call);
    xlib_check_tree(t2, call);
    // The cast makes negative numbers huge, so they fail the upper limit, and 0 fails the lower
    // one.
    if (static_cast<unsigned>(reps) < 1 || static_cast<unsigned>(reps) > 1000000)
        cs_fail_node(call, "Number of replications must be 1-1000000");
    if (passes < -1000 || passes > 1000) cs_fail_node(call, "Passes must be 1-1000");
    // The sign of passes is a switch and its size the number of passes: -20 runs 20 passes with
    // combined_est on. It is set anew here so that the choice of an earlier call does not carry
    // over.
    combined_est = passes < 0;
    // Three taxa or fewer leave no move to make.
    if (nt <= 3) return similarity ? 1.0 : 0.0;
    xlib_record_call(call);
    double d = spr_distance(0, t1, t2, reps, passes < 0 ? -passes : passes);
    const double most = spr_most_moves();
    // Guards the division below; with no move possible the trees count as identical.
    if (most <= 0) return similarity ? 1.0 : 0.0;
    // The distance is cut to the maximum, which keeps the similarity from going below 0: 14 out of
    // 12 becomes 12, similarity 0.
    if (d > most) d = most;
    return similarity ? 1 - d / most : d;
}

}  // namespace

CS_XLIB(sprdiff) {
    (void)cls, (void)nargs;
    r->d = xlib_spr(call, a, false);
}

CS_XLIB(sprsim) {
    (void)cls, (void)nargs;
    r->d = xlib_spr(call, a, true);
}

CS_XLIB(flipd) {
    int extra[15];
    const int k = xlib_gather_ints(call, a, cls, nargs, 1, extra);
    if (k >= 3) cs_fail_node(call, "too many arguments");
    const int t = static_cast<int>(a[0].i);
    xlib_check_tree(t, call);
    // The value -1 stands for limits not given. Since negative arguments are refused below, a
    // script cannot pass it by hand, and the two limits must come together or not at all.
    int j = -1, l = -1;
    if (k == 2) {
        if (extra[0] < 0 || extra[1] < 0)
            cs_fail_node(call, "Expected two non negative numbers for flipd (0->1 and 1->0)");
        j = extra[0], l = extra[1];
    } else if (k == 1) {
        cs_fail_node(call, "Expected two numbers for flipd (0->1 and 1->0)");
    }
    xlib_record_call(call);
    r->d = flip_distance(mem_tree[t], j, l);
}

// ---- supports and frequencies ----

namespace {

// Fills all nodz entries of the script's array, so no old contents remain. Terminals, nodes from
// count on and, without values, all nodes get 0. With nt 10, nodz 19 and count 15, entries 10-14
// are copied and the others are 0. The tests come before the read, which keeps it inside values.
template <typename T, typename V>
void xlib_node_values(T* save, const V* values, int count) {
    for (int v = 0; v < nodz; ++v) save[v] = v < nt || v >= count || !values ? 0 : static_cast<T>(values[v]);
}

}  // namespace

CS_XLIB(bremlist) {
    (void)cls, (void)nargs;
    auto* save = reinterpret_cast<double*>(a[0].i);
    if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    // Room is asked for nodz doubles, not for count, because xlib_node_values writes that many.
    // Checking before the run also avoids a long calculation whose result could not be stored.
    xlib_check_room(call, 0, "bremlist", nodz, "nodes");
    // Starts as null so that a run which sets no list still ends in an array of zeros.
    double* values = nullptr;
    int count;
    {
        // The inner block ends the option text's turn as input before the values are copied out.
        xlib_option_input input(call, a, 1);
        count = bremlist_run(&values, nodz, 1);
    }
    xlib_node_values(save, values, count);
    r->i = count;
}

namespace {

// Shared by freqlist and freqdlist, which differ only in the run function and in the name used
// when the array is too small. It follows the steps of bremlist, but the script's array holds
// 32-bit integers.
int xlib_freq_list(cs_node* call, const cs_value* a, int (*run)(int32_t**, int), const char* fn) {
    auto* save = reinterpret_cast<int32_t*>(a[0].i);
    if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    xlib_check_room(call, 0, fn, nodz, "nodes");
    int32_t* values = nullptr;
    int count;
    {
        xlib_option_input input(call, a, 1);
        count = run(&values, -1);
    }
    xlib_node_values(save, values, count);
    return count;
}

}  // namespace

CS_XLIB(freqlist) {
    (void)cls, (void)nargs;
    r->i = xlib_freq_list(call, a, freqlist_run, "freqlist");
}

CS_XLIB(freqdlist) {
    (void)cls, (void)nargs;
    r->i = xlib_freq_list(call, a, freqdlist_run, "freqdlist");
}

CS_XLIB(gfreq) {
    (void)cls, (void)nargs;
    const int t = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    xlib_check_node(t, n, call);
    // Nodes below nt are terminals; the check on the node accepts them, so they are turned away
    // here.
    if (n < nt) cs_fail_node(call, "Cannot calculate freqs. for terminals");
    xlib_record_call(call);
    r->d = group_frequency(t, n);
}

CS_XLIB(lastsibyl) {
    (void)cls, (void)nargs;
    const int n = static_cast<int>(a[0].i);
    xlib_check_data(call);
    // The unsigned comparison also refuses negative numbers.
    if (static_cast<unsigned>(n) >= 10) cs_fail_node(call, "\"lastsibyl\" can only take values 0-9");
    xlib_record_call(call);
    // Scripts count from 0 and resample_sibyl is called from 1, so 0-9 becomes 1-10.
    r->d = resample_sibyl(n + 1);
}

// ---- corresponding groups ----

CS_XLIB(eqgroup) {
    (void)cls, (void)nargs;
    const int t1 = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    const int t2 = static_cast<int>(a[2].i);
    xlib_check_data(call);
    xlib_check_tree(t1, call);
    xlib_check_tree(t2, call);
    xlib_check_node(t1, n, call);
    xlib_record_call(call);
    // A result of 0 is ambiguous: it is the right answer for terminal 0 and otherwise means that
    // no node matches. The line below keeps 0 only when N itself is 0 and turns it into -1 for
    // other nodes.
    const int m = matching_node_in_tree(mem_tree[t1], n, mem_tree[t2]);
    // A group that only a polytomy of T2 holds has no node there either.
    r->i = m == 0 && n != 0 ? -1 : m;
}

CS_XLIB(gcomp) {
    (void)cls, (void)nargs;
    const int t1 = static_cast<int>(a[0].i), n1 = static_cast<int>(a[1].i);
    const int t2 = static_cast<int>(a[2].i), n2 = static_cast<int>(a[3].i);
    xlib_check_data(call);
    // Each node is checked against its own tree, as the two trees may differ in their number of
    // nodes.
    xlib_check_node(t1, n1, call);
    xlib_check_node(t2, n2, call);
    xlib_record_call(call);
    r->i = group_compatibility(mem_tree[t1], n1, mem_tree[t2], n2);
}

CS_XLIB(simgroup) {
    (void)cls, (void)nargs;
    const int t1 = static_cast<int>(a[0].i), n = static_cast<int>(a[1].i);
    const int t2 = static_cast<int>(a[2].i);
    // Set on each path that goes on to similar_group: from the tree buffer for numbers from 0, the
    // taxonomy for -1 and the constraints for -2. Other negative numbers end in an error.
    const int32_t* first;
    if (t1 >= 0) {
        xlib_check_node(t1, n, call);
        xlib_check_tree(t2, call);
        first = mem_tree[t1];
    } else {
        xlib_check_tree(t2, call);
        if (t1 == -1) {
            // The taxonomy needs all three: permission to use it, data read, and the tree itself.
            if (!allow_taxonomy || !datatag || !taxonomy_tree)
                cs_fail_node(call, "No taxonomy is in effect (i.e. tree -1)");
            // xlib_check_node serves numbered trees, so the node is checked by hand here. Entry nt
            // of the tree acts as the limit: if it holds 25, nodes 0-24 are accepted.
            if (n < 0 || n >= taxonomy_tree[nt])
                cs_fail_node(call, "Taxonomy tree contains no node %i", n);
            first = taxonomy_tree;
        } else if (t1 == -2) {
            if (!consttag || !constree) cs_fail_node(call, "No tree constraints defined (i.e. tree -2)");
            if (n < 0 || n >= constree[nt]) cs_fail_node(call, "Constrant tree contains no node %i", n);
            first = constree;
        } else {
            cs_fail_node(call, "Wrong tree number: %i?", t1);
        }
    }
    xlib_record_call(call);
    r->i = similar_group(first, n, mem_tree[t2]);
}

CS_XLIB(splitgroup) {
    (void)nargs;
    auto* save = reinterpret_cast<int32_t*>(a[0].i);
    const int t1 = static_cast<int>(a[1].i), n = static_cast<int>(a[2].i);
    const int t2 = static_cast<int>(a[3].i);
    // The limit may be written as an integer or a double; the class tells which member of the
    // value to read.
    const double limit = cls[4] == ClsD ? a[4].d : static_cast<double>(a[4].i);
    xlib_check_node(t1, n, call);
    xlib_check_tree(t2, call);
    xlib_record_call(call);
    const int count = split_group(mem_tree[t1], n, mem_tree[t2], issupp, limit);
    // The number of nodes is known only after the split, so the array is checked here and not at
    // the start. With nothing to store the pointer is not looked at, and a null one does no harm.
    if (count > 0) {
        if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
        xlib_check_room(call, 0, "splitgroup", count, "nodes in the split");
        // The nodes are handed over in reverse: with three of them, save[0] receives issupp[2] and
        // save[2] receives issupp[0].
        for (int i = 0; i < count; ++i) save[i] = issupp[count - 1 - i];
    }
    xlib_set_listsize(count);
    r->i = count;
}

CS_XLIB(grptogrp) {
    (void)cls, (void)nargs;
    auto* save = reinterpret_cast<int32_t*>(a[0].i);
    const int t1 = static_cast<int>(a[1].i), t2 = static_cast<int>(a[2].i);
    xlib_check_tree(t1, call);
    xlib_check_tree(t2, call);
    if (cs_null_address(save)) cs_fail_node(call, "NULL pointer dereference");
    // The result has one entry for each node of the second tree, so that tree's size sets the room
    // needed, whatever the size of the first.
    xlib_check_room(call, 0, "grptogrp", xlib_node_count(mem_tree[t2]), "nodes in the tree");
    xlib_record_call(call);
    // Declared before the two work arrays so that their memory is given back when the function
    // ends, by an error too.
    ram_low_scope back;
    // Zeroed because the copy below takes every entry up to count: a node that show_group_matches
    // leaves alone reaches the script as 0.
    int32_t* table = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    show_group_matches(mem_tree[t1], mem_tree[t2], table, excl, 0);
    const int count = xlib_node_count(mem_tree[t2]);
    for (int v = 0; v < count; ++v) save[v] = table[v];
    xlib_set_listsize(count);
    r->i = count;
}

}  // namespace zem
