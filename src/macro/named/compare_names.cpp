// Named expressions of the macro language: tree comparisons and supports. The distances and
// coefficients read the options of the matching "tcomp" option and give its best value; the
// others compare single groups, or give the flip distance of a tree to the data.
#include "consensus/flip_distance.h"
#include "consensus/group_compat.h"
#include "consensus/resampling_summaries.h"
#include "consensus/spr_distance.h"
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "dcomp/dcomp_run.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/scope.h"
#include "macro/expr_args.h"
#include "macro/named/named_rows.h"
#include "macro/named/tree_group_args.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cctype>

namespace zem {

// Validates tree and node numbers typed in a macro and turns them into calls of the consensus
// routines. The distance and coefficient rows hand their own name to one shared reader, while the
// bracketed expressions consume their arguments here, so the order of the read calls is the
// argument syntax. Tree numbers are checked before mem_tree is indexed, and node numbers against
// the tree they belong to. Entry nt of a stored tree holds its node count, with the top bit masked
// off. The table at the end ties names to handlers.
int stored_tree_node_count(int t) { return mem_tree[t][nt] & 0x7FFFFFFF; }

// Must run before mem_tree[t] is touched: with 3 trees in memory 0 to 2 pass, 3 raises the
// too-few-trees error and a negative number is refused as no number at all.
static void check_stored_tree_range(int t) {
    if (t < 0) error_exit("Give number");
    if (t >= trees_in_mem) raise_too_few_trees();
}

// expect_opening_bracket takes the "[" and the first number together, so this reader fits the
// first argument only; later trees go through read_stored_tree_number.
int read_opening_tree_number() {
    int t = expect_opening_bracket();
    check_stored_tree_range(t);
    return t;
}

int read_stored_tree_number() {
    int t = read_macro_integer();
    check_stored_tree_range(t);
    return t;
}

// The range test comes first because it keeps tree[node] inside the nodes of the tree. An entry
// that is 0 once the top bit is masked marks a number with no place in this tree; node nt passes
// because its entry is the node count. The tree number must have been checked already.
void check_stored_tree_node(int t, int node) {
    const int32_t* tree = mem_tree[t];
    if (node < 0 || node >= stored_tree_node_count(t) || (tree[node] & 0x7FFFFFFF) == 0)
        raise_no_such_node();
}

namespace {

// Each node is checked against its own tree as soon as it is read: in gcomp[0 45 1 50], 45 must
// exist in tree 0 and 50 in tree 1.
double expr_gcomp() {
    int t1 = read_opening_tree_number();
    int n1 = read_macro_integer();
    check_stored_tree_node(t1, n1);
    int t2 = read_stored_tree_number();
    int n2 = read_macro_integer();
    check_stored_tree_node(t2, n2);
    expect_closing_bracket();
    return group_compatibility(mem_tree[t1], n1, mem_tree[t2], n2);
}

double expr_gfreq() {
    int t = read_opening_tree_number();
    int n = read_macro_integer();
    check_stored_tree_node(t, n);
    expect_closing_bracket();
    // Numbers below nt are terminals: with 20 taxa, nodes 0 to 19 are refused and 20 is the first
    // accepted.
    if (n < nt) error_exit("Cannot calculate freqs. for terminals");
    return group_frequency(t, n);
}

// "[ T1 N T2 ]" of eqgroup and simgroup.
void read_group_in_two_trees(int* t1, int* n, int* t2) {
    *t1 = read_opening_tree_number();
    *n = read_macro_integer();
    if (*n < 0 || *n >= stored_tree_node_count(*t1)) raise_no_such_node();
    *t2 = read_macro_integer();
    check_tree_number(*t2);
    expect_closing_bracket();
}

// The result is a node number of T2, not of T1, so a macro that uses it further must pair it with
// T2.
double expr_eqgroup() {
    int t1, n, t2;
    read_group_in_two_trees(&t1, &n, &t2);
    return matching_node_in_tree(mem_tree[t1], n, mem_tree[t2]);
}

double expr_simgroup() {
    int t1, n, t2;
    read_group_in_two_trees(&t1, &n, &t2);
    return similar_group(mem_tree[t1], n, mem_tree[t2]);
}

// The costs stay at -1 unless a digit follows the tree, which tells flip_distance that none were
// given. flipd[3 2 1] passes 2 for 0->1 and 1 for 1->0; one cost alone is not accepted, since both
// are read once the first is seen.
double expr_flipd() {
    int t = read_opening_tree_number();
    int j = -1, k = -1;
    if (std::isdigit(peek_nonblank())) {
        j = read_int_arg();
        k = read_int_arg();
        if (j < 0 || k < 0) error_exit("Expected two numbers for flipd (0->1 and 1->0)");
    }
    expect_closing_bracket();
    return flip_distance(mem_tree[t], j, k);
}

// sprdiff[A B R xP] / sprsim[...]: the SPR distance of two stored trees, as "sprdiff" computes
// it (10 replications and 1 pass unless given), at most the taxa less 3.
double expr_spr_value(bool similarity) {
    const int a = read_opening_tree_number();
    const int b = read_stored_tree_number();
    int reps = 10, passes = 1;
    // Whatever stands before "]" is read as the replication count, so a pass count can only follow
    // one: [0 1 20 x3] runs 20 replications with 3 passes.
    if (peek_nonblank() != ']') {
        reps = read_int_arg();
        if (reps < 1 || reps > 1000000) error_exit("Number of replications must be 1-1000000");
        int c = peek_nonblank();
        if (c == 'x' || c == '+') {
            read_nonblank();
            // The sign is a setting as well as a separator: "x3" clears combined_est and "+3" sets
            // it, both with 3 passes. It must be set before spr_distance runs.
            combined_est = c == '+';
            passes = read_int_arg();
            if (passes < 1 || passes > 1000) error_exit("Passes must be 1-1000");
        }
    }
    expect_closing_bracket();
    // The similarity divides by the taxa less 3, which is positive only from 4 taxa on; the plain
    // distance needs no such limit.
    if (similarity && nt < 4) error_exit("SPR similarity needs 4 or more taxa");
    double d = spr_distance(0, a, b, reps, passes);
    const int most = spr_most_moves();
    // With no move possible the trees cannot differ, so the answer is distance 0 or similarity 1,
    // and the division below is never reached with 0.
    if (most <= 0) return similarity ? 1.0 : 0.0;
    // The cap keeps the similarity from going below 0. With at most 17 moves, a distance of 20
    // becomes 17 and similarity 0, while a distance of 5 gives 1 - 5/17, about 0.71.
    if (d > most) d = most;
    return similarity ? 1.0 - d / most : d;
}

}  // namespace

// Rows hold name, help text and handler, and the row of nulls ends the table, so new rows go
// before it. Lambdas without captures serve where a handler needs a fixed argument, since they
// convert to plain function pointers. In the comparison rows the name is written twice, and the
// copy inside the lambda is the one handed to the reader.
const named_expression_row named_rows_compare[] = {
    {"rfdist", "rfdist N/M/L: least Robinson-Foulds distance between the trees N and M "
               "(taxa L left out), unrooted",
     [] { return tree_comparison_from_input("rfdist"); }},
    {"rrfdist", "rrfdist N/M/L: as \"rfdist\", for rooted trees (clades)",
     [] { return tree_comparison_from_input("rrfdist"); }},
    {"rfdistp", "rfdistp N/M/L: as \"rfdist\", rescaled by the groups present in the trees",
     [] { return tree_comparison_from_input("rfdistp"); }},
    {"rrfdistp", "rrfdistp N/M/L: as \"rrfdist\", rescaled by the groups present in the trees",
     [] { return tree_comparison_from_input("rrfdistp"); }},
    {"grpdist", "grpdist N/M/L: least group-to-group distance, rescaled by the groups present",
     [] { return tree_comparison_from_input("grpdist"); }},
    {"agrpdist",
     "agrpdist N/M/L: as \"grpdist\", rescaled by the groups of two fully resolved trees",
     [] { return tree_comparison_from_input("agrpdist"); }},
    {"tripdist", "tripdist N/M: least triplet distance (rescaled by the resolved triplets)",
     [] { return tree_comparison_from_input("tripdist"); }},
    {"tripdistp", "tripdistp N/M: as \"tripdist\", rescaled by the triplets compared",
     [] { return tree_comparison_from_input("tripdistp"); }},
    {"atripdist", "atripdist N/M: as \"tripdist\", absolute",
     [] { return tree_comparison_from_input("atripdist"); }},
    {"symcoeff", "symcoeff N/M/L: best symmetric coefficient between the trees N and M",
     [] { return tree_comparison_from_input("symcoeff"); }},
    {"symcoeffp",
     "symcoeffp N/M/L: as \"symcoeff\", the maximum taken from two binary pectinate trees",
     [] { return tree_comparison_from_input("symcoeffp"); }},
    {"discoeff", "discoeff N/M/L: best distortion coefficient between the trees N and M",
     [] { return tree_comparison_from_input("discoeff"); }},
    {"clusdist", "clusdist N/M: least clustering information distance",
     [] { return tree_comparison_from_input("clusdist"); }},
    {"aclusdist", "aclusdist N/M: as \"clusdist\", rescaled by two pectinate trees",
     [] { return tree_comparison_from_input("aclusdist"); }},
    {"osr", "osr R/T/L: best observed success of resolution of the trees T against R",
     [] { return tree_comparison_from_input("osr"); }},
    {"sprdiff",
     "sprdiff[A B R xP]: SPR moves between trees A and B (R replications, P passes; "
     "+P combines)",
     [] { return expr_spr_value(false); }},
    {"sprsim", "sprsim[A B R xP]: SPR similarity of trees A and B, 1 minus \"sprdiff\" over "
               "the taxa less 3",
     [] { return expr_spr_value(true); }},
    {"gcomp", "gcomp[T1 N1 T2 N2]: 0 incompatible, 1 N1 includes N2, 2 N2 includes N1, "
              "3 equal, 4 disjunct",
     expr_gcomp},
    {"gfreq", "gfreq[T N]: frequency of the group of node N of tree T among the trees",
     expr_gfreq},
    {"eqgroup", "eqgroup[T1 N T2]: node of T2 with the terminals of node N of T1 (0 "
                "compatible, -1 contradicted)",
     expr_eqgroup},
    {"simgroup", "simgroup[T1 N T2]: node of T2 most similar to node N of T1 (0 when none)",
     expr_simgroup},
    {"flipd", "flipd[T] or flipd[T A B]: flip distance from tree T to the matrix (costs A "
              "for 0->1, B for 1->0)",
     expr_flipd},
    {"dcomp", "dcomp[KEY]: a statistic of the last comparison of two data sets", dcomp_stat},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
