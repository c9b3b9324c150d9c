// Scores of a tree on the groups of another tree written as binary characters (the group set):
// steps, the distortion coefficient and its symmetric form. The data set's own characters and
// field block are untouched once a score returns; no output.
#pragma once
#include "trees/tree_repr.h"
#include <cstdint>

namespace zem {

struct char_code_rec;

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

// Set while the symmetric coefficient takes its maximum from two pectinate trees.
extern int isteomax;

// S: the steps of the group characters in force on the tree, scored as if an ancestor with
// every group absent lay below its root, a character with no step counting one.
double group_char_score_one(int32_t* tree);
// (G - S) / (G - M) of the tree on the group characters in force; -1 when G equals M (no
// character can take more than its one step, so there is no value).
double score_group_chars(int32_t* tree);
// The symmetric coefficient: A's groups scored on B and B's on A, (G - S) / (G - M) over both
// sets; G is twice the largest length of a pectinate tree of A's taxa not left out when
// isteomax is set.
// -1 when the denominator is 0. Arena memory goes back to where it stood.
double tree_pair_group_score(int32_t* a, int32_t* b, const uint8_t* excluded);

}  // namespace zem
