// Topological constraints: the definitions of "force" (2-bit rows of positive and negative
// groups, the constraint tree), the checks trees are put to, and the commands "constrain" and
// "mono". The data themselves are declared in consensus/consensus.h for the other readers.
#pragma once
#include <cstdint>

namespace zem {

// A field of a constraint row: constraint k is bits 2 (k % 16) and 2 (k % 16) + 1 of word
// k / 16. Bit 0 (value 1): the taxon may lie outside the group; bit 1 (value 2): inside.
constexpr uint32_t CONSTRAINT_OUTSIDE = 1, CONSTRAINT_INSIDE = 2, CONSTRAINT_FLOATS = 3;
inline uint32_t constraint_field(const uint32_t* row, int k) {
    return (row[k >> 4] >> (2 * (k & 15))) & 3u;
}
inline void set_constraint_field(uint32_t* row, int k, uint32_t v) {
    uint32_t& w = row[k >> 4];
    const int shift = 2 * (k & 15);
    w = (w & ~(3u << shift)) | (v << shift);
}

// Scratch of one definition: the group being read (one byte per taxon, the field values
// above) and the global floaters (bit value 1: of every positive group, 2: of every negative
// one).
extern uint8_t* constbuf;
extern uint8_t* floater_flags;
// Per node of the constraint tree, the node of the checked tree holding the same group (-1
// while none is found; terminals map to themselves).
extern int32_t* constotree;

// ---- Definitions ----------------------------------------------------------------------------

// force [ ; | * | ] | [N | items ] ;   items: +[..] -[..] =tree ==tree /tree :tree >taxa <taxa
void cmd_force();
// Reads bracketed groups while the next non-blank is "[", one field each, into the table
// (created with one word per row when there is none), growing it by a word per row whenever
// the count reaches a multiple of 16.
void read_constraint_groups(uint32_t*** rows, int* count, int* words);
// The tree after "=" (floating 0) or "==" (1): sets constree, constreenum, float_constree.
void read_tree_constraint(int floating);
// One constraint per group of a skeleton tree: kind 1 positive, 2 negative; tree_number -1
// reads "&N", "&/" or a parenthetical tree.
void add_skeleton_constraints(int kind, int tree_number);
// The constraints as command text (numbered 0) or with their numbers (1).
void list_constraints(int numbered);
// A node of constree in parenthetical notation.
void print_constraint_subtree(int node);
// Spare fields of the last positive word to 3 in every terminal row; mask_for_last.
void pad_positive_constraints();

// ---- Checks ---------------------------------------------------------------------------------

// Fitch over the 2-bit fields: preliminary sets of every internal node of the tree into rows,
// steps per field into steps (words * 16 entries, zeroed first). With aux, the auxiliary sets
// the up-pass needs go into upconstmat.
void constraint_downpass(const int32_t* tree, uint32_t** rows, int32_t* steps, int words);
void constraint_downpass_aux(const int32_t* tree, uint32_t** rows, int32_t* steps, int words,
                             int aux);
// Final sets of the positive groups into upconstmat (after the auxiliary down-pass).
void constraint_uppass(const int32_t* tree);
// Per negative constraint, 1 when the tree holds taxa of both states (it can be violated).
void negative_testable(const int32_t* tree, uint8_t* testable);
// The node of the tree holding each positive group: node numbers (the base of the group, or
// the node holding it when no internal node is its base: the root when every taxon is inside,
// the terminal when one is), -4 for a group that holds without one, -1 for a violated one.
// Needs the auxiliary down-pass and the up-pass of the tree first.
void positive_group_nodes(const int32_t* tree, int32_t* cells);

// Sizes of the groups of the constraint tree as the checked tree must show them: terminals
// below each node that are present in the tree or active.
void constraint_group_sizes(int32_t* sizes, const int32_t* tree);
// Terminals below each node of the tree that are present in the constraint tree.
void floater_free_sizes(const int32_t* tree, int32_t* sizes);
// Readies the look-ups of the constraint tree's groups in the tree: child lists of constree,
// group sizes, sizes of the tree's nodes and constotree (-1, terminals to themselves). Scratch
// from the arena's low end.
void setup_constraint_group_lookup(const int32_t* tree);
// The node of the tree holding the group of internal node c of constree, or 0; c's children
// must have been looked up (and recorded in constotree) first.
int find_constraint_group_node(const int32_t* tree, int c);
// The internal nodes of constree other than the root, children before parents; returns their
// number (after setup_constraint_group_lookup).
int constraint_tree_postorder(int32_t* list);

// ---- Commands -------------------------------------------------------------------------------

// constrain [ = | - | / ] ;
void cmd_constrain();
// mono [ - ] [ * | ** | ! ] [trees] ;
void cmd_mono();
// The tables of "mono": mode 0 fulfilled/violated cells, 1 node numbers, 2 drawings.
void mono_constraint_table(int minus, int mode);

}  // namespace zem
