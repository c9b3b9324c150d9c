// The SPR distance between two stored trees, estimated by moving the source towards the target
// with the move engine on a matrix of the target's groups, inside the strict consensus of
// both, counted per consensus node over replications; and the "sprdiff" command.
#pragma once

namespace zem {

// Settings kept between commands ("sprdiff" changes them; sprdiff_kkk and forbid_time_viols
// live with the move engine).
extern int use_node_distances;     // 1: moves weighted by how far they go
extern int count_resolving_moves;  // 0 nopolycount, 1 polycount, 2 halvepoly
extern int combined_est;  // with passes: 1 plain and stratified alternate, 0 all stratified

// Results of the last computation.
extern int rawnumber;         // unweighted moves behind the best result
extern int shortest_collref;  // moves to resolve or collapse polytomy nodes in it
extern int srcispoly, tgtispoly;
// The most moves the last two trees compared can need: the taxa present in either tree (taxa
// absent from both take no part), less 3; 0 or less when no move can be made.
int spr_most_moves();

// The (weighted) number of SPR moves from stored tree j to stored tree k, the best of
// replications runs (passes above 0: stratified by clip cost from that level; 0: each
// replication plain, then stratified from the most a clip can cost with a seed of its own);
// with show the consensus and the moves of the best replications are drawn. Ends the command
// on its refusals; every setting it changes for the time of the call is put back, errors
// included.
double spr_distance(int show, int j, int k, int replications, int passes);

// sprdiff [ K | ] | : option words | [*] source target [reps [x|+ passes]] ;
void cmd_sprdiff();

}  // namespace zem
