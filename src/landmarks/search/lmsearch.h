// The landmark side of tree searches: the error monitor of the move estimates and the stages
// of the tolerance margin, the two-point Steiner estimate, the tree operations on which moved
// trees are built, and the check of weighting sets before a search.
#pragma once
#include <atomic>
#include <cstdint>
#include "engine/landmark_pass_state.h"

namespace zem {

struct land_point_rec;
struct weight_set_rec;

// --- Error monitor and tolerance margins (errmon.cpp) --------------------------------------

constexpr int LM_ERRBINS = 101;  // bin i: an error of i percent
extern uint32_t landerrmonitor[LM_ERRBINS], negerrmonitor[LM_ERRBINS];
extern uint32_t dynomonitor[LM_ERRBINS], negdynomonitor[LM_ERRBINS];
extern int at_stage_plandsch_errmarg;
// The landmark scores of the divided tree and of the whole tree (twodimdiv, twodimwhole) are
// declared with what the engine reads (engine/landmark_pass_state.h).
// Set when a search lowered the minimum of some point (its scores before then are off);
// workers of the pool may set it.
extern std::atomic<int> warned_change_of_minimum;

// The statistics of a pair of histograms (positive and negative errors).
struct lm_errstats {
    double n, mean, sd;
    int min, max;
};
lm_errstats lm_errmon_stats(const uint32_t* pos, const uint32_t* neg);

void lm_errmon_reset();
void lm_errmon_reset_dyn();
// One candidate rescored exactly: E its estimated landmark total, L the exact landmark score.
void lm_errmon_add_case(double est, double exact);
// print 1: the report after a search; print 0: statistic `what` (0 mean, 1 dispersion, 2 min,
// 3 max, 4 cases).
double lm_errmon_report(int print, int what);
void lm_errmon_dynamic();
// Stage 0 and margin 0 before the swapping of a new tree.
void reset_errmarg_stage();
// The stage switch at a clip after `done` fruitless clips: 1 after a change, else `done`.
int advance_errmarg_stage(int done);
// The margin of the last stage in force (the set-up of every search command).
void lm_errmarg_last_stage();

// --- Two-point Steiner estimate (steiner2.cpp) ---------------------------------------------

using lm_xyz = double[3];
double lm_steiner2_tree(const land_point_rec* r, double* s1, double* s2, const double* a,
                        const double* b, const double* u, const double* v);
double lm_steiner2_rounds(int dims, int second_first, double* s1, double* s2, const double* a,
                          const double* b, const double* u, const double* v);
void lm_weber_point4(const land_point_rec* r, double* p, const double* a, const double* b,
                     const double* u, const double* v);
double lm_weber_sum4(const double* p, const double* a, const double* b, const double* u,
                     const double* v);

// --- Tree operations and the weighting-set check (search_trees.cpp) -------------------------

// Re-roots the clade of y on the branch above x (x inside it), on lef/rig/sis in force.
void lm_reroot_clade(int x, int y, int32_t* anc);
// Joins the clade of c (its parent travelling with it) into the branch above d.
void lm_join_clade(int c, int d, int32_t* anc);
void lm_check_weight_sets();

}  // namespace zem

namespace zem {

// --- Search-side arrays of the active configurations (sets.cpp) ---------------------------
// Allocated by the search preparation; configuration k has schgnumrecs[k] consecutive records
// in landlist and is character landischar[k].
extern int32_t* schgnumrecs;
extern int32_t* landischar;
extern double *homoindwhole, *homoinddiv, *homoindnew;

// --- Landmark weighting sets (sets.cpp) -----------------------------------------------------
// A landmark set keeps H in h, its reference homoplasy in work_h, its reference fit in fit and
// work_fit, its trial homoplasy in clip_h and its trial fit in clip_fit.
double lm_set_fit(const weight_set_rec& s, double h);
double lm_sets_score();
double lm_sets_score_trial();
double lm_sets_change_estimate();

}  // namespace zem

namespace zem {

// --- Move estimates (estimates.cpp) ---------------------------------------------------------
// One changed-mark byte per node for the iterations of the divided tree.
extern uint8_t* ischgd_space;
double lm_fermat_star(land_point_rec* r, int a, int b, int e, int x);
double lm_divided_length(const int32_t* tree, land_point_rec* r, int c);
double lm_clip_estimate(const int32_t* tree, int c, int s);
double lm_move_estimate(const int32_t* tree, int c, int r, int d);
// A floor of lm_move_estimate's value for the same move, reading the working positions only
// (nothing is written); false where no floor is known (weighting sets, extended implied
// weighting, estimates off), floor 0 then.
bool lm_move_estimate_floor(const int32_t* tree, int c, int r, int d, double& floor);
// Node b's working positions back from the stored ones (and a's, when internal).
void lm_copy_node_positions(int a, int b);
// The landmark increase (margin taken off) and decrease of the move just estimated.
void lm_score_bounds();

}  // namespace zem

namespace zem {

// --- Support marks and default minima (support.cpp) -----------------------------------------
// One row per node of hinod/32 + 1 words: bit S of node v's row is set when, in the tree of
// slot S, the branch above v carries landmark change or v's parent is the root.
extern uint32_t* landsup_reservoir;
// landtree_to_set: engine/landmark_pass_state.h
void lm_mark_supported_nodes(int slot, const int32_t* anc);
void lm_reservoir_get_supported(uint8_t* flags);
void lm_reservoir_get_supported(int32_t* flags);
double lm_search_default_minimum(land_point_rec* r);

}  // namespace zem

namespace zem {

// --- Refinement of an estimated move (refine.cpp) -------------------------------------------
// Node buffers (hinod entries each) on which a move is applied without touching the working
// tree; the lists of nodes to refine and to read, with one mark per node; scratch positions.
extern int32_t *landbuf_lef, *landbuf_rig, *landbuf_sis, *landbuf_anc;
// "lookahead": per internal node (row n - ntax) its candidates in increasing order of cost.
extern int32_t** ordstates;
extern int32_t *second_guess_list, *second_guess_copylist, *second_guess_dists;
extern uint8_t* second_guess_ischgd;
extern double (*xxpt)[3];
extern int second_guess_list_limit, gnumdims;
// The decrease of the estimated landmark score that re-placing the nodes near the union node
// by Fermat points gives (clade of c attached by r, on the branch above d).
double lm_rescore_move(const int32_t* tree, int c, int r, int d);
double lm_refine_rounds(const int32_t* anc);
double lm_star_length(int a, int b, int p, int n);

}  // namespace zem

namespace zem {

struct lm_cell_box;

// --- Search-side point optimization (sch_point.cpp) -----------------------------------------
// The buffers of one pipeline: the serial set, or one set per worker. Per internal node means
// indexed by node number less ntax; K is the candidate count of a point.
struct lm_sch_bufs {
    int32_t *tmpcellcosts, *optcelllist, *optisinanc;
    double* endcellcosts;
    double (*bestartpoints)[3];
    double (**ltmpgrid)[3];
    double **ltmpsank, **gsank;
    lm_cell_box* clademaxs;  // cell skipping only
    double** gtcosts;        // low-memory mode only
    uint8_t* ischgd;         // hinod flags of the Fermat iteration
    double* nest_xyz;        // the children's nested grids by axis (6 rows of K) for the joins
    double xshif, yshif, zshif;
    const char* failure;  // a per-thread run that must end the command on the main thread
};
extern lm_sch_bufs sch_serial_bufs;
extern lm_sch_bufs* sch_thread_bufs;  // one set per worker
extern int sch_threads;               // sets in sch_thread_bufs
// The internal nodes of the tree being scored (root first, every node after its parent).
extern int32_t* landnodlist;
extern int num_termpoints;
// The down-pass of a per-thread run: 0 grid, 1 terminal candidates, 2 cell skipping.
extern int sch_sankdown;
void lm_sch_alloc_bufs(lm_sch_bufs& b, int K);
int lm_sch_candidates(const land_point_rec* r);
void lm_sch_candidate(const land_point_rec* r, const lm_sch_bufs& b, int k, double out[3]);
void lm_sch_fill_costs(const land_point_rec* r, const lm_sch_bufs& b, double** m);
double lm_search_optimize_point(const int32_t* tree, land_point_rec* r);
double lm_thread_optimize_point(const int32_t* tree, land_point_rec* r, int t);
double sch_tree_length_of_point(const int32_t* tree, const land_point_rec* r);
double sch_iterate_fermat(const int32_t* tree, land_point_rec* r, int t);

// --- Search preparation and scores (prepare.cpp) --------------------------------------------
extern int some_land_xwts, sch_warnd_low_mem;
// The internal nodes of a rearranged tree; the ancestor array of the working tree that a
// rearranged tree is built from (null: engine_tree).
extern int32_t* space_landnodlist;
// The points a pool job deals out: those of the search that are scored (filled per job).
extern int32_t* lm_job_points;
// A point that the search's tree scores optimize: with node positions, a positive weight and a
// factor and scale that are not 0.
bool lm_point_scored(const land_point_rec& r);
extern int32_t* ganc;
void lm_search_prepare();
// The tree is an ancestor array whose root entry is the next free node; list holds its
// internal nodes.
double lm_search_tree_score(const int32_t* list, const int32_t* tree, int store, int whole);
double lm_search_tree_score_plain(const int32_t* list, const int32_t* tree);
// The landmark score of the working tree with the clade of c (attached by r) moved above d;
// its support marks go to slot `slot` of the reservoir. Slot 0 is the working tree's (tree_score
// writes it), candidate record k of gooddest takes slot k + 1; a slot of 0 or less here leaves
// the marks alone.
double lm_search_score_subtree(int r, int d, int c, int slot);
void lm_search_wagner_setup(int k, const int32_t* list, int32_t* anc);
// Terminals a and b exchange their points (the data positions and the working positions the
// insertion estimates read) in every record: a build or a fuse that puts another taxon's data
// in the first place scores its landmarks with them too. Applied twice it restores them.
void lm_swap_terminal_points(int a, int b);
// The positions of a partial tree (pruned by a rebuild, or with taxa still to be added; list
// its internal nodes, root first), optimized, stored and made the working positions that the
// insertion estimates read. The minima are left alone: fewer taxa may cost less than them.
void lm_partial_tree_positions(const int32_t* list, int32_t* tree);

// The pool's side of a search's score: per point of landlist, what a job's point adds to the
// score and what goes to its score field (each entry written by the one worker of the point).
extern double *lm_job_adds, *lm_job_kept;
// The work of landmark record p for worker t (-1: the serial score) on the tree; returns what
// it adds to the score and leaves in `kept` what goes to the record's score field.
double lm_score_point(int t, int p, const int32_t* tree, int store, int whole, double& kept);
// Around a pooled job: clearing the per-point entries and choosing the down-pass before it;
// after it, the configurations' totals, summed in point order.
void lm_pool_job_begin();
void lm_pool_job_end(int whole);

}  // namespace zem

namespace zem {

struct saved_move_rec;

// --- Exact rescoring of kept candidates (rescore.cpp) ---------------------------------------
void lm_change_totals(bool exact, double& up, double& down);
void lm_score_change_totals(saved_move_rec* rec);
// Scores exactly every candidate of the clip of c (attached by r) from gooddest to end; the
// best exact score, and through best_rec/best_dest the candidate that improved on `best`.
double lm_rescore_candidates(int32_t* tree, saved_move_rec* end, saved_move_rec** best_rec, int c,
                             int r, int* best_dest, int keep_suboptimal, double best);

// --- Positions during Wagner addition (wagner_pos.cpp) --------------------------------------
void lm_wagner_add_fermat(int a, int b, int c);
void lm_refine_htus_fermat(const int32_t* tree);

}  // namespace zem
