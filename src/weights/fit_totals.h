// Fit totals of an optimized tree under implied weighting, and the groups of a tree recoded as
// binary characters in the layout of the binary-coded matrix. No output; refusals end the
// command through error_exit.
#pragma once
#include "trees/tree_repr.h"
#include <cstdint>

namespace zem {

struct char_code_rec;

// After full_tree_score of a tree under implied weighting: leaves each character's fit
// (1 - implied cost, summed over the binary components of a character coded in several
// 2-bit fields) in its record's score and returns the sum of weight x fit over the active
// characters whose minimum and maximum steps differ.
double chars_fit_sum();

// The group-character set: one 2-bit field per group of a tree (1 outside, 2 inside, 3 an
// excluded or absent taxon), laid out as the 2-bit part of the binary-coded matrix so that the
// group scores can swap it in for the data's own fields for the time of one score.
extern uint32_t** group_rows;       // 2 nt rows of group_words words (taxa, then nodes)
extern uint32_t** group_node_rows;  // per internal node nt..2 nt - 1 (null below nt)
extern uint32_t* group_node_ints;   // nt + 2 words of per-node work for the field passes
extern int32_t* group_field_steps;  // per field
extern int32_t* group_field_char;   // per field: its group character (padding: 0)
extern int group_nchars;
extern int group_words;
extern int group_maxsteps;  // sum of min(taxa outside + 1, taxa inside) over the groups
extern char_code_rec* dummy_charcodes;

// Builds the group-character set of the tree from the arena's low end, leaving out the taxa
// whose exclude byte is not 0 (exclude may be null). The caller releases the arena.
void tree_groups_as_chars(anc_vector_rec tree, const uint8_t* exclude);

}  // namespace zem
