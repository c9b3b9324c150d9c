// Bremer supports: the command "bsupport" (absolute, relative and combined supports from the
// suboptimal trees in memory or by TBR swapping), the swapping drivers and their tree
// mappings, and the workers of expressions and scripts (bremlist, equivalent nodes).
#pragma once
#include <cstdint>

namespace zem {

// The cut of "bsupport =N" (kept between commands; negative only for the swapping route).
extern float bremercut;
// Which algorithm the relative supports from suboptimal trees use: -1 (the start value) by
// the memory free, or 0 "fastest", 1 "normal", 2 "slow" whatever the memory (for tests).
extern int force_rfd_algorithm;
// The cost a swapped tree adds when it lacks a group ("+" option), and the best score among
// the swapped trees.
extern double brescorediff, besbrescore;

// bsupport [ =N | [ | ] | &X[*F] | |X[*F] | * | : T[/P] | !+N trees[/taxa] | !!... ]
//          [trees] [/ taxa] ;
void cmd_bsupport();

// The "bsupport" options read from the current input, computed without output: *result gets
// nodz doubles (arena, released with the command): 0 for terminals and the root, each
// internal node's support (a group never found unsupported: the largest difference, the
// suboptimal limit, or 100 for relative and combined supports). cells is the room of the
// caller's array: the node count (whole 0, an expression storing nodes nt to count - 1) or
// nodz (whole 1, a script copying every entry) must fit, else the command ends before anything
// is copied. Returns the support tree's node count.
int bremlist_run(double** result, int cells, int whole);

// Supports of the internal nodes of reference by swapping the listed trees (one flag per
// stored tree, above 0: swap it) with TBR within the suboptimal limits; excluded (one byte per
// taxon, above 0) or null; mode 0 absolute, 1 relative, 2 combined (percent; 1e10 never
// broken). minima is scratch of nodz doubles.
void tbr_bremer_run(double* values, double* minima, const int32_t* reference, int plus,
                    const uint8_t* trees, const int8_t* excluded, int mode);
// The same in combined mode for the dataset comparison (its settings of the combined supports
// stay; the search memory is released at the end).
void tbr_bremer_supports(double* values, double* minima, const uint8_t* trees, int8_t* excluded,
                         const int32_t* reference);

// Lowers the minima of the reference groups by the cost of losing each in the swapped tree
// (its values per node; the reference's node data from the running driver).
void lower_supports_from_tree(const int32_t* swapped, const double* values, double* minima,
                              const int32_t* reference);
// The swapped tree restricted to the taxa not excluded, into pruned; values follow the nodes
// (a node merged away hands its value up: the kept node takes the larger).
void prune_swapped_tree(const int32_t* swapped, int32_t* pruned, const int8_t* excluded,
                        double* values);
// Collapses the marked internal nodes (marks: one int per node) carrying the values; with
// renumber the tree is then numbered canonically, values alike.
void drop_marked_nodes(int32_t* tree, const int32_t* marks, double* values, int renumber);
// The node of b whose terminals are exactly those below node n of a: n itself for a terminal,
// -1 when n is not a node of both trees or b has no such node, 0 when no terminal lies below.
int equivalent_node(const int32_t* a, int n, const int32_t* b);

// ---- Shared by the files of "bsupport" ----------------------------------------------------

struct bremer_request {
    int mode = 0;  // 0 absolute, 1 relative, 2 combined
    bool tbr = false, no_collapse = false, plus = false, cut_given = false;
    bool for_list = false;          // bremlist: nothing printed
    int reference = -1;             // tree N of the swapping route
    int store_slot = -1;            // "*": the slot the support tree takes
    uint8_t* swap_trees = nullptr;  // the swapping route's trees, one flag per stored tree
    int8_t* excluded = nullptr;     // the swapping route's excluded taxa, or null
};

// What a route leaves for the labels: the support tree, a value per node, the trees used or
// moves accepted, the largest score difference (or the suboptimal limit) and the name of the
// relative algorithm.
struct bremer_outcome {
    int32_t* tree = nullptr;
    double* values = nullptr;
    int listed = 0;       // trees used (suboptimal-trees route)
    double accepted = 0;  // rearrangements accepted (swapping route)
    double largest = 0;
    const char* algorithm = "";
};

// The suboptimal-trees route: reads the tree and taxon lists and fills the outcome (the
// support tree goes to out.tree, which the caller allocated).
void bremer_from_suboptimal_trees(const bremer_request& rq, bremer_outcome& out);

}  // namespace zem
