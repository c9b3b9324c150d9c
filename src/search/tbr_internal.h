// The state of one TBR swap shared by the clip loop (tbr.cpp) and the scans of one clip
// (tbr_scan.cpp). Internal to those two files and to parallel TBR (ptbr.cpp), which scans its
// clips with them.
#pragma once
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include <cstdint>
#include <vector>

namespace zem::tbr {

struct swap_state {
    int32_t* tree;
    int first_tree;
    bool collecting;  // equally good (or acceptably worse) trees go to the hook
    bool asym;        // costs that depend on the rooting (asymmetric_costs)
    double best;      // the score the moves so far promise
    // The clip under way: the clipped node, its former sister, the starting rerooting and the
    // best move found so far (d == s and r == r0: none).
    int x, s, r0, d, r;
    int pass_d, pass_r;  // the best move when the pass under way began
    double base_bound;   // asymmetric costs: the bound before a rerooting's own cost
    // Records of the pass under way (gooddest .. end) and the first strictly better one.
    saved_move_rec* end;
    saved_move_rec* first_better;
    bool pass_improved;  // the best move changed during this pass
    int stop_request;    // the hook or store_equal_move asked the swap to stop
    int limited;         // move-limited swap: -1 none, 0 SPR moves, 1 TBR moves
    // Move-limited swap under constraints: the children of lim_start (but lim_excluded) and
    // the nodes below them that the walk may enter are the clip's allowed destinations.
    int lim_start, lim_excluded;
    // Perturbation swapping: 0 an ordinary swap; 1 every candidate within the bound is taken
    // (equal moves); 2 worse candidates are taken at random (perturb_accepts decides).
    int perturb;
    // Landmark characters: candidates carry an estimate of their landmark cost, and the
    // records of each pass are rescored exactly before a move is taken (tbr_landmarks.cpp).
    bool landmarks;
    // Clips put back where they were play their walk's record backwards instead of walking
    // again (packed blocks alone, no constraints, nothing in the scan but the evaluators).
    bool record_clips;
};

extern swap_state st;

// What a swap changes for its own duration, put back however it ends: the suboptimal range
// (when a swap keeping one tree cleared it), the search flag, the clip order and the join of
// branch sets.
struct swap_scope {
    double suboptimal_before = suboptimal;
    bool restore_suboptimal = false;
    ~swap_scope();
    // The range back at once (before the final scoring), and not again at the end.
    void put_back_suboptimal();
};

using reopt_fn = void (*)(int, int);
// Costs that depend on the rooting, of Sankoff characters or of complexes of linked
// characters: every swap then keeps the re-rooting costs of its clips.
bool asymmetric_costs();
// A continuous length as swapping keeps it: cut to thousandths (after adding 0.0001).
double cut_to_thousandths(double v);
// The clip order of a swap into order (prearranged or random; prearranglist set); returns
// whether it is random.
bool order_clips(std::vector<int>& order);
// The tree buffer holds as many trees as it can.
bool buffer_full();
// The skip marks of the internal nodes from the terminals': a node may be clipped only when
// all its terminals may.
void and_skip_marks();
// The move-recording hook of swapping to collapse, with the distances to the root.
void set_swapcollapse_hook(double best);
// Under a tree constraint, whether the clip of x is one the constraints fix.
bool pinned_by_tree_constraint(const int32_t* tree, int x);
// Under a tree constraint, whether the rerooting walk of the clipped x goes on from v (into
// any child, reroot_opens) or into its child c (reroot_enters).
bool reroot_opens(int x, int v);
bool reroot_enters(int x, int v, int c);
// The cost of the clipped x back on the branch above s with no bound (under implied weighting
// the clip's steps leave the counters); sets clip_set_words and branch_set_words.
double clip_own_cost(int x, int s, bool asym);
// The buffers of the clip loops of both swappers, kept between swaps so that a loop never
// allocates: the random clip order and the move-limited lists (hinod entries each). One set
// serves both: swaps are never nested (a search swaps with landmarks or without).
extern std::vector<int> clip_order;
extern std::vector<int32_t> limit_dist, limit_mark, limit_path;
// The move-limited lists sized for the tree with no marks, and every node in cluster 0.
void prepare_limit_lists();
// Clips x at the top of a clip loop: the clip of st (x, its former sister s, the starting
// rerooting and no move yet), the path re-optimised by reopt, the constraint counts (a
// move-limited swap notes the allowed destinations), the clusters and the clip's own cost in
// clip_cost. Returns s.
int begin_clip(int x, reopt_fn reopt, bool limited);
// The bound of a move of the clip whose own cost is in clip_cost: the tolerance above it, and
// with continuous characters outside implied weighting 0.999 more, since their evaluators keep
// a move only below the next whole step under the bound (bound - 0.999).
double clip_bound();
// After the bound of the clip of x (former sister s) is set: the relative fit differences of
// the clip when suboptimal trees are collected with a relative limit, and under asymmetric
// costs the clip's rerooting costs and the bound before them.
void clip_differences(int x, int s);
// The clip of x and the scan of its moves, for the clip loops of TBR swapping and of parallel
// TBR: begin_clip, the bound from the clip's own cost (with the relative fit differences and
// the asymmetric costs of the clip when they are in use), then the scan (move-limited when
// st.limited >= 0), unless only better moves count (only_better) and nothing better than the
// clip's own place can exist. The best move is left in st; x stays clipped. Returns s, x's
// former sister.
int scan_clip(int x, reopt_fn reopt, bool only_better);
// Puts the clipped x back above s, re-optimised, with the clusters (when in use) and the
// constraint counts restored.
void put_clip_back(int x, int s, reopt_fn reopt, bool clusters);
// Applies the move of the clipped x, rerooted at r, onto the branch above d and re-optimises;
// returns the new score (expected, unless a full re-scoring or the exact fit gives it).
double apply_clip_move(int32_t* tree, int x, int r, int d, double expected, reopt_fn reopt,
                       bool clusters);
// The flagged perturbation's test of a candidate that is worse than the clip's own place.
bool perturb_accepts(double cost, int t, int q);

// The rows of the cluster blocks, which the SPR scan tests before the clusters of a block:
// made from the clusters' whole-tree unions (when the swap begins and after each move it
// applies), dropped when anything but the swap's clips may change the tree or the unions.
void build_block_rows();
void drop_block_rows();
// The moves of the clip in st, by the SPR scan (1 or 2 terminals) or the TBR scan.
void spr_scan();
void tbr_scan();
// The move-limited form: fills the destination and reroot lists of the clip in st (within
// tbr_distlim nodes; under a tree constraint only the allowed ones), counts their
// rearrangements and scans them. dist, mark and path hold hinod entries each (mark: which
// nodes' children are allowed destinations, by clip number).
void limited_scan(int32_t* dist, int32_t* mark, int32_t* path, bool scan);
// Whether the clip in st (begun for a move-limited swap) rerooted at r onto the branch above d
// is among the moves the limited scan lists (within tbr_distlim nodes; under a tree
// constraint only the allowed ones). Either child of the clipped node counts as its own
// rooting, whichever of them another copy of the tree calls the right one.
bool move_within_limit(int r, int d);

// The landmark swapper's share of the scans (tbr_landmarks.cpp): a candidate (t, q) whose
// discrete cost is cost (reroot_cost of it the asymmetric cost of the rerooting) gets its
// landmark estimate and, when promising, a record; the records of a pass (attached by attach,
// a rerooting when rerooting is set) are rescored exactly and the best move, the best score
// and the first better record set from them; the caller stores and clears the records.
void lm_take_candidate(double cost, int t, int q, double reroot_cost);
void lm_hand_over(int attach, bool rerooting);

}  // namespace zem::tbr
