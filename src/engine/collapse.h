// The collapse rules: which branches of a tree count as supported, the rule in force, rule 4's
// expansion into collapsed resolutions and collapsing by swapping (the command "collapse" and
// the rule's description live in search/collapse_cmd.h).
// The rules score trees by full optimization: callers run prepare_optimization first.
#pragma once
#include <cstdint>
#include "engine/engine_interp_state.h"

namespace zem {

// A collapse rule (collapse_rule_fn) and the rule in force (mark_supported) are declared in
// engine/engine_interp_state.h.

// The rules by code, 0 to 6 (the ORDER collapse_codes tables).
constexpr int collapse_rule_count = 7;
// The code of the rule in force as the command "collapse" last reported it (0 to 6).
extern int dacollrule;
// The auto-weighting warning of rules 1 (code 3) and 4 has been given.
extern int warned_collapse_for_sl;
// The other collapse settings: collapse_consensuses (consensus/consensus.h) and
// autocollapse_searches (engine/engine.h).

// The warning that rules 1 and 4 (code 1 and code 4) give way to "amb" and rule 1 under
// auto-weighted optimization; given once.
void warn_collapse_under_autoweighting(int code);

// Installs the rule of code 0 to 6; another code leaves the rule in force unchanged.
void set_collapse_rule(int code);
// The code of the rule in force; 6 when it is none of codes 0 to 5.
int get_collapse_rule();
// The code plus 100, or 0 when the rule in force is none of the seven.
int get_collapse_rule_plus();

// The rules by code: 0 none, 1 no possible support ("rule 3"), 2 ancestor and descendant sets
// differ, 3 no ambiguous support ("rule 1"), 4 "rule 4", 5 SPR, 6 TBR.
void collapse_rule_none(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule1(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule_amb(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule3(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule4(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule_spr(int32_t* tree, int32_t* marks, const uint8_t* excluded);
void collapse_rule_tbr(int32_t* tree, int32_t* marks, const uint8_t* excluded);

// The rule in force applied to the tree, then the marks of the internal nodes (root
// included) inverted, so that 1 marks a node to collapse.
void mark_unsupported_nodes(int32_t* tree, int32_t* marks);
void mark_unsupported_nodes_arg(int32_t* tree, int32_t* marks, const uint8_t* excluded);

// Rule 4 expands at most this many ambiguously supported branches of one tree (2 to the
// power of it resolutions are scored); a tree with more ends the command.
constexpr int rule4_max_candidates = 20;
// Rule 4's steps on its file-level work arrays (collapse_rule4.cpp).
void collapse_rule4_recurse();
void store_collapsed_copy();

// The state of collapsing and Bremer supports by swapping, defined with its routines in
// search/collapse_swap.cpp (declared in search/collapse_swap.h). swapcollapse: 0 off, 1
// collapsing, 2 Bremer supports; while it is not 0 the swappers clear swapcollapse_suprt (one
// int per packed node) for the branches a move removes and treat the taxa flagged in
// swapcollapse_exlist (one byte per packed taxon) as excluded.
extern int swapcollapse;
extern int32_t* swapcollapse_suprt;
// (swapcollapse_exlist: engine/engine_interp_state.h)
// Bremer supports and relative fit differences per node (1e10: no move removed the node).
extern double* global_bremer_value;
extern double* global_RFD_value;
// The settings of combined Bremer supports: deletion probability, the factor dividing the
// absolute support, and the alternative formula.
extern double bremer_combine_prob;
extern double bremer_combine_ultrafactor;
extern int use_alt_combrem;
// Rules 5 and 6 swap the tree, which the search room does: collapse_rule_spr and
// collapse_rule_tbr call through this row, defined and filled by search/collapse_swap.cpp.
struct collapse_swap_row {
    collapse_rule_fn rule_spr;
    collapse_rule_fn rule_tbr;
};
extern const collapse_swap_row collapse_swap_calls;

}  // namespace zem
