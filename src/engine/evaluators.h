// The evaluator set: the bounded insertion evaluators that cost the join of a clipped subtree
// to a branch without building the new tree, installed for the weighting scheme in force by
// select_optimizer; their continuations over the unpacked blocks; the clip-step routines of
// implied weighting; the clip differences and relative fit differences of moves; and the
// accessors through which other subsystems see the engine's working tree. No output.
#pragma once
#include <cstdint>

namespace zem {

// ---- State of one evaluation -------------------------------------------------------------
// The caller sets eval_bound (2147483647.0: no bound); every evaluator clears eval_done on
// entry and sets it to 1 only when it completed within the bound, leaving the cost in
// eval_cost (an early stop leaves eval_cost untouched). The continuations read eval_cost on
// entry as the cost so far.
extern double eval_bound;
extern double eval_cost;
extern int32_t eval_done;
constexpr double EVAL_NO_BOUND = 2147483647.0;
// The rows of the argument-less evaluators: the clipped side's set words and the target's
// branch set (char_cells 32-bit words in the layout of a packed row; read as 64-bit words by
// ins_cost_eqw_fixed64, the rows being 8-byte aligned).
extern const uint32_t* clip_set_words;
extern const uint32_t* branch_set_words;

// ---- The evaluator set -------------------------------------------------------------------
using ins_cost_three_fn = void (*)(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
using ins_cost_prepared_fn = void (*)();
using unpacked_ins_cost_three_fn = void (*)(int clipped, int end1, int end2);
// Mode 0: clipped node and target node; 1: a node cluster and a node; 2: two node clusters.
using unpacked_ins_cost_prepared_fn = void (*)(int clipped_side, int target_side, int mode);
using ins_cost_ands_fn_t = void (*)(int side, int cluster, int mode);
// The node standing for the clipped subtree (its root, or its rerooting under TBR) and the
// lower end of the candidate branch.
using relative_fit_difference_fn = double (*)(int clipped, int destination);
using fill_onclip_diff_fn = void (*)(int clipped, int node);
// end, best, clip, attach, sister; the saved moves are the swapper's.
struct saved_move_rec;
using saved_moves_hook_fn = int (*)(saved_move_rec* end, saved_move_rec* best, int clip,
                                    int attach, int sister);

extern ins_cost_three_fn ins_cost_fn;
extern ins_cost_prepared_fn ins_cost_fixed_fn;
extern unpacked_ins_cost_three_fn unpacked_ins_cost_fn;
extern unpacked_ins_cost_prepared_fn unpacked_ins_cost_fixed_fn;
extern ins_cost_ands_fn_t ins_cost_ands_fn;
extern relative_fit_difference_fn relative_fit_difference;
extern fill_onclip_diff_fn fill_onclip_diff;
extern saved_moves_hook_fn saved_moves_hook;
// ands_in_use (the intersection filter is in force) is declared with the node clusters
// (search/node_clusters.h).

// Installs the evaluator set for uniform_weights, store_individual_weights, dovodu,
// xdovodu_stat, user_wants_ands and the 64-bit option; called at the end of packing and by
// every caller that switches the weighting flags for a while.
void select_optimizer();

// ---- Packed-word evaluators (2-, 4- and 8-bit blocks) -----------------------------------
// Three-row forms: a character counts when (end1 OR end2) AND clip is empty in its field.
void ins_cost_eqw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
void ins_cost_wts(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
void ins_cost_indwts(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
void ins_cost_iw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
// Prepared forms, on clip_set_words and branch_set_words.
void ins_cost_eqw_fixed();
void ins_cost_eqw_fixed64();
void ins_cost_wts_fixed();
void ins_cost_indwts_fixed();
void ins_cost_iw_fixed();
// The node-cluster intersection filter (installed as ins_cost_ands_fn when ands_in_use is 1):
// prepares the lists of undecided words for the pair of side a (a node in mode 0, a cluster
// otherwise) and destination cluster b. The tests count, within eval_bound, over the listed
// words of clip_set_words and branch_set_words (and the wide fields of the nodes and cluster
// named): node's branch set against cluster c's union, and two branches a and b, over the
// plain and over the safe list; each sets eval_done and, when done, eval_cost.
void ins_cost_ands(int a, int b, int mode);
void ands_filter_test(int c, int node);
void ands_filter_test_b(int a, int b);
void safe_ands_filter_test(int a, int b);
// The lists of the filter, from the arena; with the search buffers.
void alloc_ands_lists();

// ---- Continuations over the unpacked blocks (16/32-bit fields, Sankoff, continuous) ------
void unpacked_ins_cost(int clipped, int end1, int end2);
void unpacked_ins_cost_fixed(int clipped_side, int target_side, int mode);
void unpacked_ins_cost_iw(int clipped, int end1, int end2);
void unpacked_ins_cost_iw_fixed(int clipped_side, int target_side, int mode);

// ---- Implied weights: clip steps and join fit --------------------------------------------
// Lowers the step counters of the fields where clip_set_words AND branch_set_words is empty
// and leaves the fit saved in eval_cost.
void clip_steps_iw();
// The same over the unpacked blocks, continuing from eval_cost.
void clip_steps_iw_wide(int clipped, int node);
// The fit of the whole data with clipped joined to the branch above node.
double ins_fit_iw(int clipped, int node);
// Over n words of 2-bit fields: lower (raise) by one the counter of every slot whose field is
// empty in a AND b. No caller in the program; kept for checking counters by hand.
void lower_counters_2bit(const uint32_t* a, const uint32_t* b, int n, int32_t* counters);
void raise_counters_2bit(const uint32_t* a, const uint32_t* b, int n, int32_t* counters);

// ---- Sankoff clip costs -------------------------------------------------------------------
void save_presplit_steps();
void clip_cost_sankoff(int clipped);
// The fit change of a complex whose steps go from t to s, under the complex's rule (base
// count, divisor w that is also its weight, concavity k, factor f).
double complex_reroot_fit_change(double t, double s, double base, double w, double k, double f);

// ---- Clip differences and relative fit differences of moves -------------------------------
void fill_onclip_diff_eqw(int clipped, int node);
void fill_onclip_diff_iw(int clipped, int node);
double rel_fitdiff_eqw(int clipped, int destination);
double rel_fitdiff_iw(int clipped, int destination);

// ---- Extended implied weighting (weights/) ------------------------------------------------
// The insertion evaluators: every character weighted by its own concavity, at a constant
// weight or through its weighting set (whose working copies last one move).
void ins_cost_xiw(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2);
void ins_cost_xiw_fixed();
void unpacked_ins_cost_xiw(int clipped, int end1, int end2);
void unpacked_ins_cost_xiw_fixed(int clipped_side, int target_side, int mode);
// The clip: the steps of the fields where clip_set_words AND branch_set_words is empty leave
// the counters and the sets, eval_cost = the fit saved (with the sets' change when there are
// no unpacked blocks); then the other blocks, continuing eval_cost, and the sets' change.
void clip_steps_xiw();
void xiw_eval_wide(int clipped, int node);
// The sets' summed homoplasy from the counters and every member's share of its set's fit,
// for the relative fit differences of the next clip.
void xiw_set_fit();
// The fit of the whole tree with clipped joined to the branch above destination, from the
// counters and sets the clip left; no bound.
double dest_cost_xiw(int clipped, int destination);
void fill_onclip_diff_xiw(int clipped, int node);
double rel_fitdiff_xiw(int clipped, int destination);
// Adds to fav and con the changes of the set members' shares of their sets' fits.
void rel_fitdiff_set_shares(double& fav, double& con);

// ---- The engine's working tree ------------------------------------------------------------
// engine_tree: the ancestor vector being optimized or swapped (set by every tree score);
// engine_in_search: set by the swappers while destinations of a clip are evaluated (the
// clipped node's branch sets then stand for the rerooted clip).
extern int32_t* engine_tree;
extern int32_t engine_in_search;
void set_current_tree(int32_t* tree);
void set_in_search(int flag);
// get_current_tree (engine/engine.h): engine_tree while engine_in_search is set, else null.

// Set by the saved-moves hooks while they re-apply saved moves.
extern int replaying_saved_moves;

}  // namespace zem
