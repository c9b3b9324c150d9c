// SPR moves between two trees: the working tree is moved towards a reference by single best
// SPR moves until it scores as the reference does, counting (or weighing by length) the moves
// and charging each to a reference group. The comparison code installs the data under which
// the reference has the target score, the node marks and the node-group map; nothing here
// prints (moves are drawn only through the comparison code's hook).
#pragma once
#include <cstdint>

namespace zem {

// Settings of the SPR distance read by the moves: the constant K of the move weight, and
// whether moves onto the path from the clip point to the root are forbidden.
extern double sprdiff_kkk;
extern int forbid_time_viols;

// The ancestor vector as it stood after the last applied move (hinod entries); lengths of
// candidate moves are measured in it. Only during a call with weighted moves, else null.
extern int32_t* spr_saved_anx;

// Set by the comparison code for the time of its calls (null: not called).
// After each applied move: marks in nodeisfix the nodes of the tree that are reference groups
// and maps them to their groups in the node-group array it handed to spr_moves_between.
extern void (*spr_map_groups_to_tree)(int32_t* tree, const int32_t* nodesize);
// Draws one move (move number, moved node, destination, group, tree, terminals below each
// node, its length in nodes or 0).
extern void (*spr_show_moves)(int move, int x, int destination, int group, int32_t* tree,
                              const int32_t* nodesize, int length);

// Applies SPR moves to tree (installed as the engine's tree; it holds the moved tree on
// return), each the best improving move of a clip taken in an order drawn from seed, until its
// score equals target or no clip improves it. group_moves[g] counts the moves charged to group
// g (node_group of the first node marked in nodeisfix from the moved node's parent up, the
// root's entry when there is none); with group_weights the moves are weighted by their length
// and each weight is added to its group's entry as well. min_clip_cost 0, or the least clip
// cost of a clip worth trying (a move must then save more than it; the clip then takes its
// best destination among those that do). status (or null): 1 at
// start, raised to the largest clip cost skipped for min_clip_cost, -1 once target is reached.
// With show_group above 0 the moves charged to that group are drawn through spr_show_moves
// first. Returns the number of moves (their total weight with group_weights), 0 when the tree
// already scores target, 1.0 when a shown move would reach it (the tree is left without it).
// Only moves that lower the score are applied. ranseed keeps the seed; the caller restores it.
double spr_moves_between(int show_group, int32_t* tree, int seed, int target, int* group_moves,
                         double* group_weights, int* node_group, int min_clip_cost, int* status);

// The length of the move of x to the branch above t, measured in reference (x in its own
// place) with the depths of compute_distoroot: the edges between x and t, less 1 when t lies
// on x's path to the root, else less 2.
int paste_path_length(int x, int t, const int32_t* reference);
// The weight of a move over length nodes, (L / (K + L)) / N (0 for L of 0 or less).
double spr_move_weight(int length);
// Copies the first hinod entries of the working tree into spr_saved_anx.
void save_working_ancestors();

}  // namespace zem
