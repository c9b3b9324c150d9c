// The branch swappers of the working tree (TBR and SPR), their shared state (the acceptance
// tolerance, the clip cost, the candidate moves of one clip and the hooks that use them) and
// the branch-swapping settings other searches read. Swappers change the tree only through the
// working-tree primitives; nothing here prints except the swappers' progress rows and checks.
#pragma once
#include <cstdint>
#include "engine/search_frame_state.h"

namespace zem {

// ---- Candidate moves of one clip ---------------------------------------------------------
// Saved back to back from gooddest for every clip (for TBR: every rerooting and destination
// cluster); a destination of -1 marks a dropped record.
struct saved_move_rec {
    double score;    // score of the tree the move gives
    double aux[2];   // the swappers' own (the landmark swappers keep an estimate in [0])
    double land_up;  // landmark scores of the two parts for this move
    double land_dn;
    int32_t destination;  // the node above which the clipped subtree goes
};
// Room for one record per node of the packed tree (ensure_saved_moves sizes it).
extern saved_move_rec* gooddest;
void ensure_saved_moves(int nodes);

// ---- Shared state of a swap --------------------------------------------------------------
extern double accept_tolerance;  // added to the best cost so far to make the evaluators' bound
extern double clip_cost;         // cost of re-inserting the clipped subtree where it was
extern int report_interval;      // a progress row is offered every report_interval clips
extern int32_t* prearranglist;   // clipping order (pre-arranged or random); null: plain order
// Fills prearranglist (hinod entries, zeroed) with the pre-arranged clipping order of the
// current tree: promising nodes first, by decreasing score, the rest after them; positions
// holding 0 are skipped clips. Overwrites the branch sets, nodlist and htulist.
void prearrange_clips();
extern int skipclips;            // one-shot: clip only the nodes marked in skipcliplist
extern uint8_t* skipcliplist;
extern int user_cuts_for_report;  // nonzero replaces report_interval
extern int applying_saved_move;   // a hook is re-applying saved moves
extern int no_duplicate_check;    // store trees without the duplicate check
// For tests: the SPR and TBR scans of a TBR swap scan the clusters that its cluster blocks
// rule out (all of them for a clip they leave without any destination within the bound) all
// the same; such clusters (per rerooting cluster in the TBR scan) and the destinations within
// the bound found in them are counted.
extern bool block_skip_check;
extern int64_t block_skip_checks, block_skip_mismatches;
// One-shot requests for the next swap-collapse swap.
extern int store_swaps_for_bremer;
extern int mark_the_floaters;
// The stored tree whose floaters the landmark swapper marks (its progress line names it); -1
// when none.
extern int now_marking_tree;
extern double bremer_compval;  // score of the tree a Bremer swap started from
extern int ignorelong;         // 0, 1 or 2 (combined supports)
// Wandering taxa: five int32 per node (reroot depth, two of the caller's, destinations,
// largest distance).
extern int32_t* flolis;
// Relative fit differences of asymmetric moves: the clipped node and its rerooting (-1 none).
extern int rfd_clip_node, rfd_reroot_node;

// ---- Branch-swapping settings ("bbreak") --------------------------------------------------
extern int bbreak_tbr;                   // 1 TBR, 0 SPR
extern int bbreak_mulpars;               // keep equally good trees while swapping
extern int bbreak_fillonly;              // stop as soon as the tree buffer is full
extern int use_prearrangs;               // pre-arranged clipping order (2: build one now)
extern int use_safe_unclip;              // apply moves with a full re-scoring
extern int skip_spr_phase;               // no SPR phase before TBR in "mult"
extern int zapswap;                      // slave-side share of a parallel TBR
extern int myslavenum, num_psisters;     // this slave's number and its sisters
extern int use_late_plandsch_errmarg;    // landmark error-margin stages restart with each swap
extern int tbr_distlim;                  // TBR move limit in nodes; 0 none
extern int randomize_clipping_sequence;  // random clipping order
// use_ordering, the order of the filter list: engine/search_frame_state.h

// ---- The swappers ------------------------------------------------------------------------
// Both take the tree to swap (it becomes engine_tree and holds the result), the first stored
// tree the suboptimal bookkeeping may drop, and the mode: 0 keep one tree, positive collect
// equally good trees up to that many, negative (TBR: clips of fewer than 3 terminals skipped
// until the first improvement; SPR: one tree, suboptimal kept). They return the score of the
// swapped tree as recomputed at the end.
double tbr_swap(int32_t* tree, int first_tree, int mode);
// Swapping with moves of at most tbr_distlim nodes from the clip point: TBR moves (tbr 1) or
// SPR moves (tbr 0); the contract of tbr_swap.
double tbr_swap_limited(int32_t* tree, int first_tree, int mode, int tbr);
double spr_swap(int32_t* tree, int first_tree, int mode);
// With landmark characters: TBR moves (tbr 1) or SPR moves (tbr 0), the landmark costs of the
// moves estimated and the promising ones scored exactly; spr_tbr_swap keeps to the moves within
// tbr_distlim nodes (tbr_swap_landmarks hands over to it when that is set).
double tbr_swap_landmarks(int32_t* tree, int first_tree, int mode, int tbr);
double spr_tbr_swap(int32_t* tree, int first_tree, int mode, int tbr);
// accept_tolerance for a swap (mode) or after an improvement (the second form); full is 1
// when the tree buffer is full.
void set_accept_tolerance(int mode, int full, double score);
void set_accept_tolerance2(int full, double score);
// Under extended implied weighting with weighting sets, suboptimal trees and a relative limit:
// the swappers keep the set members' shares of the tree (xiw_set_fit) for the relative fit
// differences.
bool xiw_shares_in_use();
// Adds the rearrangements of one TBR clip of x to the counters.
void count_clip_rearrangements(int x);

// Under implied weighting: exact fits of the saved records of one pass (from gooddest to
// end) for the clipped node, the cheapest one's record and destination handed out, the worse
// ones dropped; returns the best score (best_so_far when none beats it; with suboptimal trees
// the best of the records).
double best_destination_iw(saved_move_rec* end, saved_move_rec** best_record, int clipped,
                           int* best_destination, double best_so_far);

// ---- Saved moves and move hooks ----------------------------------------------------------
// The default hook: re-applies each saved move, collapses the tree and stores it unless it
// duplicates a stored tree. 1 when the best record's tree was a duplicate and suboptimal is 0.
int store_saved_moves(saved_move_rec* end, saved_move_rec* best, int clip, int attach, int sister);
// Swap-collapse hooks (the best record is ignored, the result is 0).
int mark_swapcollapse_path(saved_move_rec* end, saved_move_rec* best, int clip, int attach,
                           int sister);
int record_bremer_moves(saved_move_rec* end, saved_move_rec* best, int clip, int attach,
                        int sister);
int record_float_distances(saved_move_rec* end, saved_move_rec* best, int clip, int attach,
                           int sister);
// Puts the tree of the record's move in place of the stored tree now_being_swapped: 1 when
// it duplicates a stored tree (nothing stored), 0 otherwise. With no tree being swapped and
// first_tree not negative, it replaces the worst stored tree from first_tree on when better
// (and then gives 0 for a duplicate too).
int store_equal_move(saved_move_rec* record, int clip, int attach, int sister,
                     int first_tree = -1);
// Per-node values of the exclusion list of a swap-collapse (2: every taxon below excluded).
void build_swapcollapse_exlist();
// A swap-collapse with an exclusion list never clips a node whose taxa are all excluded.
bool excluded_from_clipping(int x);
void swapcollapse_exlist_hook();
// Copies the working tree into copy, collapses it by the search's rule (the marks of the tree
// being swapped stay in nodsuprt) and returns its check value.
int collapse_working_copy(int32_t* copy);
// Under quick collapsing (nodsuprt and distoroot of the tree being swapped, engine_tree
// clipped): true when moving clip, whose old sister is s, above dest stays inside the polytomy
// that collapsing makes of its old position.
bool inside_old_polytomy(int clip, int s, int dest);
// Puts store_saved_moves back into the hook slot.
void reset_collapse_hook();

}  // namespace zem
