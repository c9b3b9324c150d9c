// The commands of the macro iterators, as the command table sees them, and the iterator state
// that other commands and the named expressions read.
#pragma once
#include <cstdint>

namespace zem {

// Tree macro commands (travtree.cpp).
void cmd_travtree();
void cmd_copytree();
extern int honor_node_numbering;  // "travtree" and drawings use one order of descendants
// A tree and one node, or a tree and two nodes, in square brackets (named expressions).
void read_tree_node_arg(int* tree, int* node);
void read_tree_two_nodes_arg(int* tree, int* node1, int* node2);

// Reconstructions (iterrecs.cpp, iternucrecs.cpp; their state: recs_state.h).
void cmd_iterrecs();
void cmd_iternucrecs();

// Combinations (combine.cpp).
void cmd_combine();

// Rearrangements and generated trees (swap_iter.cpp, bandb.cpp).
void cmd_sprit();  // "sprit" and "tbrit"
void cmd_resetswap();
void cmd_endswap_word();  // the "endswap" command; cmd_endswap (macro/macro.h) is its action
void cmd_bandb();
void cmd_cutbranch();
void cmd_endbranch();

// File loops (forfiles.cpp).
void cmd_forfiles();
void cmd_killfiles();
void end_file_loops_after_error();

// The orders of travtree (travtree.cpp): lef and sis of a tree in the order a walk takes
// them (that of drawings when node numbering is honoured); a node and the nodes below it
// numbered from bound on, breadth-first; the path between two nodes over their common
// ancestor (anx holds the tree afterwards). Lists have nodz entries; return their length.
void travel_child_lists(const int32_t* tree);
int travel_list_below(int32_t* list, const int32_t* tree, int bound, int node);
int travel_path(int32_t* list, const int32_t* tree, int from, int to);

// The travelling iterator's state after an error (travtree.cpp).
void end_travelling_after_error();

// Loops and iterators share one time-out (interp/progress.h). repeat_begins, called before the
// new loop or iterator counts as running, restarts it when none runs; repeat_ended, called
// once the one that ended no longer counts, lets the next ones run on when none is left.
void repeat_begins();
void repeat_ended();

// Named expressions on the iterators' state (iterators.cpp), rows of the expression table.
double expr_thismove();
double expr_percswap();
double expr_bbtax();
double expr_bbfull();
double expr_recsteps();

}  // namespace zem
