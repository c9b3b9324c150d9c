// The alignment of landmark configurations ("lmrealign"): the shared geometry of the working
// copies (node table, centres, halving-angle tables, rotations, distances, medians, lengths)
// and the alignment methods that rewrite land_matrix in place.
#pragma once
#include <cstdint>

namespace zem {

// --- Geometry (align_geometry.cpp) ---------------------------------------------------------

// The halving angle steps: entry k (1 to 19) belongs to 2^-(k+1) radians; entry 0 is unused.
constexpr int LM_ANGLE_STEPS = 20;
extern double cosenos[LM_ANGLE_STEPS], senos[LM_ANGLE_STEPS];
extern double cosenos_neg[LM_ANGLE_STEPS], senos_neg[LM_ANGLE_STEPS];
// Rotation matrices about X, Y and Z, stored by rows.
extern double ma_rotaX[9], ma_rotaY[9], ma_rotaZ[9];
// The centre of each node entry of tot_land_matrix (null when the method has none).
extern double (*centerpts)[3];
// Points of the configuration held in the node table (set by lmalign_node_table).
extern int lmalign_points;
extern int lmalign_resize, lmalign_conf, global_conf, skip_angling, warnd_4_missing;
// The configuration being moved by random moves.
extern int gcurconf;

void lm_init_trig_tables();
// (declared in landmarks.h) void lm_init_rotation_mats();

// A node table of `entries` working copies of configuration conf: taxa 0..nt-1 get copies of
// land_matrix (null where a taxon has no point array), the other entries fresh point arrays
// (all missing) when `inner`, else null. Arena low end; lmalign_points is set.
// lmalign_write_back stores the taxa's copies into land_matrix.
void lmalign_node_table(int conf, int entries, bool inner = true);
void lmalign_write_back(int conf);

void lmalign_rotate_x(int k, int node);
void lmalign_rotate_y(int k, int node);
void lmalign_rotate_z(int k, int node);
void lmalign_rotx_angle(double angle, int node);
void lmalign_roty_angle(double angle, int node);
void lmalign_rotz_angle(double angle, int node);
void lmalign_rotate_conf(double dx, double dy, double angle, int node, int conf);
void lmalign_centroids(int count, int npoints);
// The centre of one node's configuration (the mean of its present points).
void lmalign_conf_center(int node, int npoints);
void lmalign_shift_conf(double dx, double dy, double dz, int node);
double lmalign_pair_dist(int a, int b, int n);
double lmalign_conf_dist(int a, int b, int n, int conf);
// Sorts the n values ascending in place and gives their median (0 for an empty list).
double lm_median(double* values, int n);
double lmalign_node_length(int a, int b, int c, int conf);
// Sets every point of node n to the Fermat point of that point in nodes a, b and c.
void lmalign_node_fermat(int a, int b, int c, int n, int conf);
// The length of configuration lmalign_conf on stored tree t (or on the scratch slot
// trees_in_mem), from the working copies. When lmalign_node_pos is set (nodz x points
// triples, node-major), each evaluation leaves there every point's position at every node.
double lmalign_tree_length(int tree);
extern double (*lmalign_node_pos)[3];
int lmalign_terminal_descendants(int node, int* out);
// The user weight of point i of configuration conf (unit where none was set).
double lmalign_weight(int conf, int i);

}  // namespace zem

namespace zem {

// --- The command (align_cmd.cpp) -----------------------------------------------------------

extern int ciclos, level;
// Units of the progress report of the alignment being run.
extern int worktodo, workdone;
void cmd_lmrealign();
int lmalign_conf_has_weight(int conf);
void lmalign_set_resize(int on);

// --- Alignment on a reference by medians and by two landmarks (align_reference.cpp) -------

// The reference for configuration conf: ref when its configuration is there with its first
// landmark, else the first such taxon (with the note on a missing reference, once per command),
// -1 when there is none.
int lmalign_reference_for(int ref, int conf);
void lmalign_rftra(int ref, int conf);
// The repeated-median scale and turn that bring the m points of T onto those of R; the two
// scratch lists hold m values each.
double lmalign_rftra_scale(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer);
double lmalign_rftra_angle(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer);
void lmalign_twopoint(int ref, int conf, int a, int b);
// The repeated median of the ratios of distances in R to those in T (2-D or 3-D distances);
// pairs that coincide in T are left out; 1 when no ratio remains.
double lmalign_repeated_ratio(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer,
                              bool three);

// --- Pairwise-linear alignment (align_pairlin.cpp) and its line searches (align_search.cpp)

// The saved copy of the configuration being fitted.
extern double (*bespoints)[3];
int lmalign_pairlin(int ref, int conf);
void lmalign_pairlin_2d(int r, int t, int n, int conf);
void lmalign_pairlin_3d(int r, int conf);
void lmalign_pairlin_3d_cycle(int r, int t, int n);
int lmalign_scale_search(int r, int t, double* f0);
int lmalign_grow_search(int r, int t, int n, double* f0);
int lmalign_step_shiftx(int r, int t, int n, double* f0);
int lmalign_step_shifty(int r, int t, int n, double* f0);
int lmalign_step_shiftz(int r, int t, int n, double* f0);
void sizeado_3D(int r, int t);
using lmalign_table_rotation = void (*)(int k, int node);
int lmalign_rot_line_search(int r, int t, double* f0, int conf, lmalign_table_rotation rotate);
int lmalign_shiftx_line_search(int r, int t, double* f0, int conf);
int lmalign_shifty_line_search(int r, int t, double* f0, int conf);
// The searches of the tree method at node N (children a and b, ancestor c), on its local
// length: m alone, or a and b together (saved in two_land_matrix); axis 0 X, 1 Y, 2 Z.
extern double (**two_land_matrix)[3];
int lmalign_node_rot_search(int m, int a, int b, int c, int N, double* f0, int conf, lmalign_table_rotation rotate,
                            int axis);
int lmalign_node_shiftx_search(int m, int a, int b, int c, int N, int conf, double* f0);
int lmalign_node_shifty_search(int m, int a, int b, int c, int N, int conf, double* f0);
int lmalign_node_shiftz_search(int m, int a, int b, int c, int N, int conf, double* f0);
int lmalign_pair_rot_search(int a, int b, int c, int n, double* L, int conf, lmalign_table_rotation rotate, int axis);
int lmalign_pair_shiftx_search(int a, int b, int c, int n, int conf, double* L);
int lmalign_pair_shifty_search(int a, int b, int c, int n, int conf, double* L);
int lmalign_pair_shiftz_search(int a, int b, int c, int n, int conf, double* L);

// --- Alignment along a tree (align_tree.cpp) -----------------------------------------------

// The thoroughness counts of the tree method, set from level.
extern int ferm_azar, pertu_cada, iter_tree, iter_trip;
// Aligns configuration conf on stored tree `tree`; 0 when skipped for partly missing data.
int lmalign_tree(int tree, int conf);
// The improvement step at internal node n (children a and b, ancestor c); the best local length.
double lmalign_tree_cycles(int a, int b, int c, int n, int conf);
void lmalign_random_moves(double L, int node, int conf);

// --- Random moves (align_random.cpp) -------------------------------------------------------

// N cycles of small random turns and shifts of every taxon's configuration conf; with
// own_table it builds and writes back its node table, else it moves the one in place.
void lmalign_random(int conf, int cycles, int own_table, double xstep, double ystep, double anglestep);

}  // namespace zem
