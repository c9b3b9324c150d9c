// Landmark data as the rest of the program reads them: the configurations read from landmark
// blocks, the per-point working records, the point optimization on a tree and the scores.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "landmarks/landmarks_state.h"

namespace zem {

// A point is missing when its x lies below this (the readers store -1000001).
constexpr double LM_MISSING_BELOW = -1e6;
constexpr double LM_MISSING = -1000001.0;
// Coordinates the reader accepts: beyond these a value could be taken for a missing point.
constexpr double LM_COORD_LIMIT = 1e6;
constexpr double LM_INFINITY = 1e10;
// An entry of a selection read by parse_scope_list that selects: listed, not listed after "-".
inline bool lm_marked(uint8_t m) { return m != 0 && m != 0xFF; }

// --- Configurations (landmark_blocks.cpp, landmark_state.cpp) -----------------------------

void lm_reset_reading();
void lm_free_data();
lm_tables lm_take_tables();
void lm_put_tables(const lm_tables& t);
// Moves every pointer of the tables in force (rows of `rows` taxa) that points into the size
// bytes at `from` by `shift` bytes: the block was copied there.
void lm_move_tables(const char* from, uint64_t size, std::ptrdiff_t shift, int rows);
// The landmark thread pool (search/pool.h): the count of workers, the starts and the stop.
void lmthreads_count();
void lmthreads_start();
void lmthreads_start_search();
void lmthreads_stop();

// Reads the rest of one taxon line of a landmark block; returns the character after the last
// configuration read (the caller checks it against nc). pos is 1 for a block's first line.
int lm_read_block(int first, int dims, int taxon, int pos);
// Gives taxon `to` the configurations of the current block that taxon `from` has.
void lm_copy_taxon_confs(int from, int to);
double lm_read_number();
int lm_read_token();
// The checks after the whole matrix was read.
void lm_check_read_data();
// Writes the landmark block of characters first to end - 1; mode '-' (active data), '!'
// (chosen nodes) or anything else (everything); the selections may be null (all).
void lm_write_block(int first, int end, int mode, const uint8_t* chars, const uint8_t* nodes,
                    const uint8_t* points);
// The landmark names of the one selected landmark character, or null.
char** lm_state_names(const uint8_t* chars);
// The coordinates of the internal nodes of the tree for count records from landlist[first].
void lm_print_coord_table(const int32_t* tree, int first, int count);
void lm_show_htu_table(const int32_t* tree, int first, int count);
extern int show_htus;
extern int nodito;

// The dimensions (2 or 3) of character c's configuration; 1 for a continuous character, 0 for
// any other.
int lm_char_dims(int c);
// 1 when taxon t has a present point of character c's configuration; 0 otherwise.
int lm_taxon_has_points(int t, int c);
// Forgets the user minima of landmark characters found by a search (did_searched_minima):
// they depend on the active taxa and are recalculated.
void lm_invalidate_minima(int how);
// 1 when some point of an active landmark character moves along the branch from the
// ancestor to the node (positions of the last optimization).
int lm_branch_has_change(int node, int ancestor);
// 1 when point `point` of configuration `conf` lies elsewhere at node a than at node b; 0 when
// either position is missing.
int lm_point_changes(int a, int b, int conf, int point);
// The landmark length and the landmark score of the branch above node (0 for the root).
double lm_branch_length(int node, const int32_t* tree);
double lm_branch_length_wt(int node, const int32_t* tree);
// Values of a point of configuration conf for expressions.
double lm_point_factor(int conf, int point);
double lm_point_weight(int conf, int point);
double lm_point_maxdist(int conf, int point);
// Read "[C L]" or "[C L T N]" of the macro language and return a cell size or a coordinate.
double lm_cell_size(int axis);
double lm_node_coord(int axis);

// --- Point records (point_records.cpp) ----------------------------------------------------

// The working record of one landmark point.
struct land_point_rec {
    double maxdist;
    double factor;
    double iwweight;
    double minimum;
    double xmin, xmax, ymin, ymax, zmin, zmax;
    double xmin2, xmax2, ymin2, ymax2, zmin2, zmax2;
    double wholescore;
    double rawscore;
    double newscore;
    double userwt;
    double** costs;  // K rows of K candidate distances
    int32_t dims;    // 2 or 3
    int32_t cells;   // grid cells; 0 when only terminal points are candidates
    int32_t conf;
    int32_t point;
    int32_t charnum;
    double (*pos)[3];        // nodz triples: terminals the data, internal nodes optimized
    double (*workpos)[3];    // search-side working positions
    double (*storedpos)[3];  // search-side stored positions
    double divscore;         // score on the divided tree of the current clip (searches)
};
extern land_point_rec* landlist;

// Settings of the grids.
extern int landcells, divcells, add_termpoints, use_terms_only, shrink_frame;
extern int skip_sankoff_cells, use_low_mem_opt, rescale_big;
extern double xshif, yshif, zshif;
// Working buffers of the point optimization.
struct lm_cell_box {
    uint8_t hi[3], lo[3];  // largest and smallest cell index per axis
    int32_t first, end;    // linear cell numbers to visit
};
extern int lm_bufK;  // candidates the buffers hold
extern int *optcelllist, *trsfcelllist, *tmpcellcosts, *optisinanc;
extern double* endcellcosts;
extern double (*bestartpoints)[3];
extern double (**ltmpgrid)[3];
extern double** ltmpsank;
extern double** gsank;
extern lm_cell_box* clademaxs;
extern double** gtcosts;

void lm_prepare_data();
// The frame of a record: reset, one present point taken in, each axis shrunk halfway to its
// runner-up extremes ("shrink").
void lm_frame_start(land_point_rec* r);
void lm_frame_take(land_point_rec* r, const double* p);
void lm_frame_shrink(land_point_rec* r);
void lm_setup_tree_grids(int conf);
// The candidates of a record: cells, then (add_termpoints) one per terminal.
int lm_candidate_count(const land_point_rec* r);
void lm_candidate_coords(const land_point_rec* r, int k, double out[3]);
double lm_candidate_distance(const land_point_rec* r, int i, int j);
double lm_default_minimum(land_point_rec* r);
double lm_largest_span(land_point_rec* r, int count, bool active);
// Fills the record's distance matrix (costs) for the current cell sizes.
void lm_fill_candidate_costs(land_point_rec* r);
// The current coordinates of the configuration being aligned, one points array per taxon
// (null outside the alignment).
extern double (**tot_land_matrix)[3];
void lm_init_rotation_mats();

// --- Fermat points (fermat.cpp) -----------------------------------------------------------

struct lm_point3 {
    double x, y, z;
};
using fermat_fn = void (*)(double* result, lm_point3 a, lm_point3 b, lm_point3 c);
void fermat_point_2d(double* result, lm_point3 a, lm_point3 b, lm_point3 c);
void fermat_point_3d(double* result, lm_point3 a, lm_point3 b, lm_point3 c);
extern fermat_fn dofermatpoint;
extern fermat_fn fermatpoint;
extern double fermat_scale;
void lm_set_fermat_for(const land_point_rec* r);
// The per-thread forms: the scale is thread_fermat_scale[t] for t >= 0, else fermat_scale.
extern double* thread_fermat_scale;
void sch_fermat_point_2d(double* result, int t, lm_point3 a, lm_point3 b, lm_point3 c);
void sch_fermat_point_3d(double* result, int t, lm_point3 a, lm_point3 b, lm_point3 c);
double lm_distance_2d(double x1, double y1, double x2, double y2);

// --- Point optimization (point_opt.cpp, fermat_iter.cpp) -----------------------------------

extern int shake_grid, numsankiters, iterate_landmarks, maxiters;
extern double sankiters_window, min_coord_shif, itercut;
extern int showing_multi_points, avoid_all_wt_factors;
extern uint32_t landrandseed;
extern int threads_to_use;
void lm_seed_random(int i);
int lm_random(int i);
double lm_optimize_point(const int32_t* tree, land_point_rec* r);
void lm_require_basal_dichotomy();
double lm_tree_length_of_point(const int32_t* tree, const land_point_rec* r);
double lm_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2);
double lm_iterate_fermat(const int32_t* tree, land_point_rec* r);
void lm_fermat_pass(const land_point_rec* r, int node, int anc, double* pos);

// --- The "lmark" command (lmark_cmd.cpp) ---------------------------------------------------

extern int landsanklookahead, sample_configs, land_slower_wagner;
extern int max_refermat_depth, max_refermat_iters;
extern double plandsch_errmarg;
extern double stage_plandsch_errmarg[5];
extern int late_plandsch_errmarg[5];
extern int numstages_plandsch_errmarg, dyno_errmarg, report_curlanderrors;
extern int use_permanent_threads, user_land_threads;
// lmark [option ...] ;
void cmd_lmark();
void lm_show_options();

// --- Reports (landmark_reports.cpp) ------------------------------------------------------

void lm_map();
void lm_multimap();
void lm_lscores();
void lm_check_set_configs(const uint8_t* chars, const uint8_t* points);
void lm_list_dims();
void lm_dims_of();
void lm_numlands();
void lm_show_precision();

// --- Arguments and edits (landmark_edits.cpp) ---------------------------------------------

// A landmark character by number or name; a landmark of character ch by number or name.
int lm_parse_config();
int lm_parse_landmark(int ch);
void lm_connect();
void lm_ambig();
void lm_write_ambig();
void lm_swap_axes(int first, int second);

// --- Weights, factors, rescaling, minima (landmark_weights.cpp) ---------------------------

void lm_wts();
void lm_factors();
void lm_rescale();
void lm_usmin();
void lm_rescale_point(int conf, int point, double factor);
void lm_calc_minima(int tree, const uint8_t* chars, const uint8_t* points);
double lm_point_min_length(int conf, int point);
double lm_char_min_score(int c, int landmark);
double lm_char_max_score(int c, int landmark);
// Scores the active characters on a bush of the active taxa (the outgroup and one node below
// the root, every other active taxon below that node), the data prepared as implied weighting
// prepares them and the bush optimized without it, the landmark lengths free of weights and
// factors as the minima are: each landmark character's length is left in its record
// (real_steps), each point's in its record (wholescore). The optimization data stay prepared.
void lm_score_bush();
void lm_check_minima_valid(int point);

// --- TPS export and the job-data section (landmark_transfer.cpp) --------------------------

// Reads and checks "K [T]" of "export |" (scoring tree T) before the file is opened.
void lm_read_tps_args(int& k, int& t);
void lm_export_tps(std::FILE* f, int k, int t);
void lm_tps_saved(int k, int t);
void lm_pack_settings();
void lm_unpack_settings();

// --- Scores (landmark_scores.cpp) ---------------------------------------------------------

extern int land_setinddiv;
double lm_tree_score(int tree);
// The fit of the weighting sets of landmark characters, as searches score them, from the
// extra lengths (the points' lengths over their minima, summed) of each character in extra
// (indexed by character; none counted below 0): each active character's share of its set's
// fit goes to its score field and, in proportion to their extra lengths, to its points'
// wholescore. Gives the sets' summed fit.
double lm_landmark_sets_fit(const std::vector<double>& extra);
double lm_tree_score_range(int tree, int conf, int l1, int l2);
void lm_char_tree_score(const int32_t* tree, int c);
// How a character enters the implied-weighting fit: 2 in a weighting set, 1 fixed weight, 0
// otherwise (always 0 without weighting sets).
int lm_char_mode(int c);
// The concavity k and the factor e of character c.
void lm_concavity(int c, double& k, double& e);
// A length s below the record's minimum lowers it (warning, when asked, on a real gap).
void lm_minimum_update(land_point_rec& r, double s, bool warn = true,
                       void (*say)(const char*) = nullptr, int number = -1);
double lm_point_fit(const land_point_rec& r, double s, double k, double e, double w);
// Makes tree t the working tree for point optimization (taxa and basal dichotomy checked,
// optimization data prepared, node labels cleared).
int32_t* lm_tree_setup(int t);
int lm_char_of_conf(int conf);
}  // namespace zem
