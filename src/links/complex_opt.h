// Complexes of linked characters on whole trees: the per-node tables of the optimization of
// complexes and the passes that fill them (complex_opt.cpp), the rule checks of terminals
// (complex_rules.cpp) and the reconstructions (complex_recons.cpp).
#pragma once
#include <cstdint>
#include "engine/complex_state.h"

namespace zem {

// An impossible recoded state; also the cap of every least cost.
constexpr int32_t NUC_IMPOSSIBLE = 100000000;

// Per complex: 0 not scored on the current tree, 1 down-pass done, 2 final pass done.
extern uint8_t* nucisdone;
// Scratch of the largest state count: tied states, costs from an ancestor, the saved root row.
extern int32_t* list_optstates;
extern int32_t* tmpupcosts;
extern int32_t* bufrootcosts;
// Per node the recoded state of the current reconstruction (-1 none), and the state of the
// member being counted.
extern int32_t* nuc_nod_values;
extern int32_t* char_nod_values;
extern int32_t* homo_count_per_state;
// Set by "vlinks |": the next check before optimization repairs violating terminals.
extern int autofix_rule_violations;
extern int reporviols;

void reset_nuc_scores();
double nuc_downpass_complex(const int32_t* tree, int k);
void nuc_finalpass_complex(const int32_t* tree, int k);
void pick_random_nuc_reconstruction(const int32_t* tree, int k);
int terminal_nuc_state(int k, int t, int anc);
void nuc_member_steps(const int32_t* tree, int k);
void reset_nuc_values(int k, const int32_t* tree);
double nuc_branch_cost(int k, int node, int anc);
// Least cost of the branch below node for every complex; 0 without complexes.
double sum_nuc_scores(int node, const int32_t* tree);
void nuc_vodu_sets();
// Extended implied weighting: each complex's concavity from its members' informative and
// missing entries (passed to the members), or those counts added to its weighting set.
void nuc_vodu_weights();

// The per-character passes of full optimization for a member of a complex: the first member
// met scores the whole complex (its value goes to score_in_all_nuclei), the others add 0.
double complex_member_downpass(const int32_t* tree, int c);
void complex_member_uppass(const int32_t* tree, int c);

// Reconstructions: one enumeration of complex c on stored tree T; the listing of the
// reconstruction command (tree and character marks, positive when chosen); the iterators'
// run (sample 0: all, else that many random ones); a member's steps in the current one.
extern int32_t* globan;
extern int globtreenum, globnuc, globlargs, curreclevel, maxreclevel;
extern int nuc_rec_counter, recisforscripts;
void reconstruct_complex(int c, int T);
void list_nuc_reconstructions(const uint8_t* trees, const uint8_t* chars);
void run_nuc_reconstructions(int T, int N, int sample);
double nucmemsteps_value(int M);
// The recoded states terminal t of complex k may show below ancestor a, in `termoptlist`: its
// compatible states cheapest from a's chosen state, ascending; with no state chosen above, its
// lowest compatible state, or none (-1) when every state fits it. Returns their number.
extern int32_t* termoptlist;
int terminal_nuc_options(int k, int t, int a);

// Rule checks of terminals.
// Before a search: packs the complexes for it and refuses settings they cannot honour and
// terminals that break the rules; returns the number of complexes. check_rules_before_search
// then takes their search tables.
int check_search_complex_rules();
void check_rules_before_search();
// 1 when terminal t fits recoded state s of complex k (the optimization's test).
bool terminal_fits_nuc_state(int k, int t, int s);
// 1 when terminal t has recoded state s of complex k: the terminal sets an optimization filled,
// or the same test when they are not there; 0 for a state the complex does not have.
int taxon_has_nuc_state(int k, int t, int s);
int list_rule_violations(int k, uint32_t group_bits);
int fix_rule_violations();
// 1 when every internal node of the tree fits some recoded state of complex k with the cells
// left by optimizing the members one by one; the complex's number joins the label of each
// node that fits none.
int check_htu_rules(int k, const int32_t* tree);

}  // namespace zem
