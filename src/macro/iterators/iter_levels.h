// The nesting levels of the body-repeating iterators ("travtree", "iterrecs", "iternucrecs",
// "combine"): the per-level arrays carved in the macro heap by the outermost iterator, the
// start and end of a level with its heap mark, the capture of a level's body, and the limit
// setting the three commands share. Calls only the macro layers below it.
#pragma once
#include <cstdint>

namespace zem {

extern int max_curse_recs_level;  // levels the arrays hold ("travtree =N")

// One array per field, max_curse_recs_level entries each; cursinsts is in macro/macro.h.
extern char** cursinsts_start;        // heap mark of the level
extern int32_t* curse_recs_varstart;  // first cell of the level's target
extern uint32_t** curse_recs_states;  // per node the final set (or interval)
extern uint32_t** curse_recs_sbuf;    // per node the state or value chosen
extern uint32_t** curse_recs_sbufdn;  // per node the down-pass set (or interval)
extern uint32_t** curse_recs_refst;   // per node the forced states (or value)
extern uint8_t* curse_recs_force_states;
extern int32_t** curse_recs_tree;  // the level's copy of the tree
extern uint8_t** curse_recs_iszerolength;
extern int32_t** curse_recs_amblist;  // the order in which nodes receive states
extern int32_t*** curse_recs_costs;   // nstates rows of nstates costs
extern int32_t** curse_recs_randop_list;
extern int32_t** curse_recs_randop_xlist;
extern uint32_t** curse_recs_randop_backforce;
extern uint32_t** curse_recs_randop_base;
extern uint32_t** curse_recs_randop_basedn;
extern int32_t*** curse_recs_cost_matrix;  // per node its subtree's cost of each state
extern uint8_t* curse_recs_iscontin;
extern int32_t* curse_recs_samplesize;
extern double*** curse_recs_sample;
extern int32_t* curse_recs_plen;   // elements permuted by "combine"
extern int32_t** curse_recs_perm;  // its permutation
extern int32_t** curse_recs_poly;  // its permutation counter

// Carves the level arrays at the heap top (all or none: a shortage leaves the heap as it was).
void alloc_recursion_level_arrays();
void ensure_level_arrays();
// Starts the level curse_recs_level: refused at the limit; the outermost iterator carves the
// arrays above the mark. Returns the mark (also kept in cursinsts_start).
char* begin_iterator_level();
// The outermost of `levels` levels from curse_recs_level on (the matrix form of "combine"):
// the caller has checked the limit.
char* begin_iterator_levels(int levels);
// Ends the level that began at `mark`: gkeep_reconstructing back to 1 (0 after a user stop)
// and the heap back to the mark.
void end_iterator_level(int level, char* mark);
// Back to `level` (0: no level) with the heap at its mark; also when the outermost iterator
// failed while it set up, before curse_recs_level rose.
void reset_iterator_levels(int level);
// Releases the heap to a level's mark: a mark below the heap is refused, one above the top
// leaves it as it is.
void release_level_mark(char* mark);

// "travtree =N", "iterrecs =N", "combine =N": what names the iterator in the messages.
void set_iterator_level_limit(const char* what);

// The array of an iterator: a user variable by name or number (a number shifted by the
// private shift of the source) with its subscripts; it becomes the list target (liststart,
// shifted_liststart). Returns the variable.
int read_iterator_target();

// "Doing tree ..." lines: the head ("Doing tree 0, node 5,") followed by "and var." and the
// target's name, or its cell and "(unnamed)"; the caller ends the line.
void print_doing_line(const char* head, int var, int cell);

// A word that opens a nested body while a level's body is copied, and the check made when the
// nesting count grows by it (or none).
struct body_opening_rec {
    const char* word;
    void (*check)(int count);
};
// Copies a level's body at the heap top up to the closing word that ends its nesting: the
// kind mark first (0: none), runs of white space kept as one character, the closing word
// replaced by ";", comments taken out, and the end mark. The heap top moves past it.
char* capture_level_body(int kind_mark, const char* closing, const body_opening_rec* openings,
                         int num_openings);
// The nesting check of iterators run through run_user_commands: input levels plus count must
// stay below mxproc; `message` is the refusal.
void check_body_nesting(int count, const char* message);

}  // namespace zem
