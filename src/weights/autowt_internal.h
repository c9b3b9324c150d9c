// Work areas shared by the files of auto-weighted optimization: the node arrays and lists of
// the optimization of one character, its mode flags and the enumeration's frames. Only the
// weights/autowt_*.cpp files include this.
#pragma once
#include <cstdint>

namespace zem {

constexpr uint32_t AUTOWT_ALL = 65535;
constexpr int32_t AUTOWT_FORBIDDEN = 400000000;
constexpr int32_t AUTOWT_FORBIDDEN_ABOVE = 100000000;

// The missing set of the terminal rows (MISSING cut to 16 bits).
extern uint32_t autowt_missing;

// Node arrays (autowt_nodes entries each).
extern uint32_t *autowt_allowed, *autowt_assigned, *autowt_final, *autowt_kn;
extern int32_t *autowt_rep, *autowt_mult;
extern uint8_t *autowt_chain_side, *autowt_takes_child, *autowt_tip_fixed;
// Sankoff cost vectors of the plain passes: 16 per node.
extern int32_t* autowt_san_vec;
// Lists: the node list (internal nodes breadth-first, then polymorphic terminals), the work
// list (children before parents, the root last) and the three lists of nodes not enumerated.
extern int32_t *autowt_node_list, *autowt_work_list, *autowt_takes_child_list, *autowt_noinfo_list,
    *autowt_fixed_list;
extern int autowt_work_end, autowt_takes_child_end, autowt_noinfo_end, autowt_fixed_end;

// One level of the enumeration: the node, its next candidate state and what the current
// candidate added (cost before, and up to two kinds with their increments).
struct autowt_frame {
    int32_t node, next_state, kind0, inc0, kind1, inc1;
    int32_t in_rest;     // 1 while the node's state stands in the bound's pass
    int32_t top_before;  // the count of the kind counted most, before this node
    double cost_before;
};
extern autowt_frame* autowt_frames;
// Scratch of the optimization: ancestors met by a chain walk, and the sets written back.
extern int32_t* autowt_chain_buf;
extern uint32_t* autowt_out;
// The bound on what the nodes still to be chosen add: a Fitch pass over the work list, kept up
// to date as the enumeration chooses and takes back states. Per place in the work list: the
// place that reads its node as a child (-1: none), each child's place (-1: a set that does not
// change while enumerating, in fixed), the node's set in the pass and whether it needs a change.
struct autowt_rest_rec {
    int32_t reader, child[2];
    uint32_t fixed[2], set;
    int32_t change;
};
extern autowt_rest_rec* autowt_rest;
extern int32_t* autowt_work_pos;  // every node's place in the work list, -1 when not there
// The enumeration prunes a partial reconstruction by its cost plus that bound (1, the default)
// or by its cost alone (0: the tests compare the two).
extern int autowt_rest_bound_on;
// The swapper's vectors (search mode): the candidate tree, the destinations, the reroot
// points with their depths, and the children of every node.
extern int32_t *autowt_swap_tree, *autowt_dest_list, *autowt_reroot_list, *autowt_reroot_depth,
    *autowt_child_first, *autowt_child_second;

// Modes of the optimization, set by the entry points.
extern int autowt_mode_search, autowt_mode_map, autowt_mode_count, autowt_mode_stored;
// Search mode leaves the least and greatest counts alone (the scoring of a candidate move).
extern int autowt_counts_frozen;
// Reconstructions scoring above this are not enumerated: a character whose best lies above it
// keeps the score of its first reconstruction (a move that cannot be accepted anyway).
extern double autowt_score_cap;
extern int autowt_count_dir;  // '+' or '-'
extern uint32_t autowt_count_from, autowt_count_to;
extern int32_t autowt_count_result;
extern int autowt_recon_number;
extern const int32_t* autowt_cost;  // the cost table of the character (16 x 16)
extern int autowt_states;           // states of the character being optimized
extern double autowt_best, autowt_bound, autowt_cost_now;
extern int32_t autowt_steps;
extern const int32_t* autowt_tree;  // the tree being optimized
extern int autowt_cur_char;         // record index being optimized

// The enumeration and the write-back (autowt_optimize.cpp), for the mapping of
// autowt_scores.cpp: re-runs the enumeration with the bound left by the last optimization.
void autowt_enumerate();
// The sets of every node of the tree for the reconstruction at hand: from the final sets
// (use_final) or from the states assigned now.
void autowt_node_sets(uint32_t* out, int use_final, int nint);
// Printing one reconstruction (autowt_scores.cpp).
void autowt_print_reconstruction();
// The parent of a node in the tree being optimized, -1 for the root and for a taxon left out.
int autowt_parent(int n);

}  // namespace zem
