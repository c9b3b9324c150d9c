// Full optimization: one tree at a time on the unpacked matrix, character by character, leaving
// the steps, score and state sets of every character at every node for the reports. No output
// here: failures end the command through error_exit.
#pragma once
#include <cstdint>

namespace zem {

struct char_code_rec;

// The field block (the binary-coded matrix of the simplest characters) is built by the weighting
// code: weights/binary_matrix.h; its records are in engine/weight_fields_state.h. Its down-pass
// and final pass live in fullopt_fields.cpp.

// Sankoff cost vectors: per character, nodz rows of maxstate costs (null for other
// characters), the row of node i at cost_matrix[c] + i * maxstate; the character's own states
// (its num_states) are in use. Terminal rows hold 0 for the observed states and
// impossible_cost elsewhere; internal rows are the down-pass costs, normalized so that their
// least entry is 0.
constexpr uint32_t impossible_cost = 32700;
extern uint32_t** cost_matrix;

// The per-character passes for the cell width in force (set_char_passes in engine.h). The
// working form of the tree (postorder_nodes) must have been built.
using char_downpass_fn = double (*)(int32_t* tree, int character);
using char_uppass_fn = void (*)(int32_t* tree, int character);
extern char_downpass_fn chardownpass;
extern char_uppass_fn charuppass;
double full_downpass_1byte(int32_t* tree, int character);
double full_downpass_2byte(int32_t* tree, int character);
double full_downpass_4byte(int32_t* tree, int character);
void full_uppass_1byte(int32_t* tree, int character);
void full_uppass_2byte(int32_t* tree, int character);
void full_uppass_4byte(int32_t* tree, int character);

// prepare_optimization, optimize_tree, downpass_all_chars and full_tree_score: engine.h.
// Final state sets of every character at every internal node, after full_tree_score of the
// same tree.
void uppass_final_states(int32_t* tree);
// full_tree_score followed by uppass_final_states.
double full_tree_score_final(int32_t* tree);
void uppass_all_chars(int32_t* tree);
// Fails unless the terminals present in the tree are exactly the active taxa.
void check_tree_matches_taxa(int32_t* tree);
void check_userdef_weighting_valid();
void refresh_charcodes_active_taxa();
// Under implied weighting, brings back the minimum and maximum steps over the active taxa
// when a report left the records holding those over all the taxa.
void hold_scoring_minmax();

// One character's fit under implied weighting: sets the record's score, returns weight x fit.
double char_implied_fit(char_code_rec* rec);
// Column-by-column fit of an additive or state-tree character (working form built); adds the
// column steps to the record's steps and their fits to its score; returns weight x score.
double cstree_char_length(int character, int32_t* tree);

// The state-tree codes of a character (con_cha): data/cstree_codes.h.

// Work space of full optimization, allocated by prepare_optimization: the bit-sliced level
// counts of the field down-pass (nt + 1 words) and the continuous scratch lists (nt and 2 nt
// ints, only with continuous characters).
extern uint32_t* fullopt_levels;
extern int32_t* contpolylist;
extern int32_t* contvallist;

// While calcmaxincrdecr is set, the continuous up-pass stores per node the largest and the
// smallest difference node value minus ancestor value (thousandths); the caller allocates
// both arrays (nodz ints).
extern int calcmaxincrdecr;
extern int32_t* maxblenincr;
extern int32_t* maxblendecr;

// The field block's passes (fullopt_fields.cpp): the down-pass counts the steps of every field
// into bin_field_steps; the final pass turns the preliminary rows into final ones.
void fields_downpass(int32_t* tree);
void fields_finalpass(int32_t* tree);
// After the down-pass: adds a step to every 2-bit field whose root set lacks its first value,
// then sums the field counters, a counter of 0 counting as 1.
double binary_fields_length();

}  // namespace zem
