// The rearrangement and tree-generating iterators ("sprit", "tbrit", "bandb") and the file
// loop ("forfiles"): one set of state, their bodies copied up to "stop" and run through
// run_search_commands, the moves, and the commands that steer them from a body.
#pragma once
#include <cstdint>

namespace zem {

// The working tree and its lists (nodz entries each, in the macro heap above the body).
extern int32_t* sap;
extern int32_t* swap_reference;
extern int32_t* swap_child_count;
extern int32_t* swap_first_child;
extern int32_t* swap_next_sister;  // "bandb": the second child
extern int32_t* swap_reroot_list;
extern int32_t* swap_dest_list;  // "bandb": the order of the taxa
// swap_clip_node, swap_reroot_node and swap_dest_node: macro/expr_args.h.
extern int swap_cycle_count;
extern unsigned char swap_reset_flag, endswap_flag;
extern char* iterator_body_start;
extern int atcli, thisisalltrees;
// "bandb".
extern int bandbtree, bandbnum, bandbmax, bandb_cut_flag;
extern int32_t** bandbdests;

// The heap mark an error gives back to while a swapping, generating or file loop runs (none
// otherwise), and how many of them are running.
extern char* swap_iterator_mark;
extern int swap_iterators_running;
// How many "forfiles" walks are running; a swapping or generating iterator in the body of one
// gives the walk its loop level back when it ends ("continue" ends the walk's pass there).
extern int file_loops_running;

// Copies a body at the heap top up to the "stop" that closes it, every character as read, and
// ends it with the end mark; the top moves past it. A file loop's body may hold the other
// iterators; theirs may not.
char* capture_search_body(bool file_loop);

// The working tree rearranged by the current clip, reroot and destination nodes, numbered
// canonically, into target (which may be sap).
void apply_swap_move(int32_t* target);
// A working tree with its child lists, as one swapping iterator holds them.
struct swap_work_rec {
    int32_t* tree;
    int32_t* first_child;
    int32_t* next_sister;
    int32_t* child_count;
};
// The same move on any working tree; the target is renumbered canonically when renumber is
// set (target may be the working tree itself).
void apply_swap_move_on(const swap_work_rec& w, int clip, int reroot, int dest, int32_t* target,
                        bool renumber);
// The child lists of a working tree, children in increasing number; child counts too.
void build_swap_child_lists(const swap_work_rec& w);
// Reroots, inside tree, the subtree of clip on the branch above reroot.
void reroot_clipped_subtree(int32_t* tree, int reroot, int clip);
// First-child and next-sister lists of sap, children in increasing number; child counts too.
void build_child_lists();

// The generator of "bandb": places the next taxon of the order on every branch it may take.
void bandb_add_taxon();
// A swapping, generating or file loop starts (the outermost one notes the heap mark an error
// gives back to) and ends.
void begin_swap_iterator();
void end_swap_iterator();
// The heap top back to mark when the mark lies at or below it; otherwise nothing.
void release_heap_above(char* mark);
// After an error: none of them runs any longer, and the heap they held is back.
void end_swap_iterators_after_error();

}  // namespace zem
