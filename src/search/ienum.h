// "ienum": exact searches by implicit enumeration (branch and bound over the packed data),
// with the minimum-steps bound of the taxa still to be added and a uniform sample of the
// optimal trees when they are more than the tree buffer holds.
#pragma once
#include <cstdint>

namespace zem {

struct saved_move_rec;

// Switches of the running enumeration ("!", "-" and "&" of the command).
extern int ie_joint_test;   // both children of a node dismissed with one count
extern int useadmins;       // the minimum-steps bound of the taxa not yet added
extern int ie_take_sample;  // keep a uniform sample of the optimal trees
// Bounds and state of the running enumeration.
extern double ie_best_score;   // the upper bound: best complete tree known
extern double ie_bound_score;  // lower bound of the final score of the current partial tree
extern int32_t ie_depth;       // taxa in the partial tree; ladd[ie_depth] is added next
extern int32_t ie_done_count;  // five-taxon partial trees whose extension has begun (of 15)
extern int64_t ie_trees_seen;  // while sampling: optimal trees met since the buffer was empty
// Entry k: the least steps the taxa after position k of ladd must still add (ntax + 1
// entries, the last 0); null while the bound is off.
extern double* ie_minima;
extern int steps_in_uninfstates;

// ienum [!] [-] [&] ;
void cmd_ienum();
// Extends the partial tree in the working tree by taxon ladd[ie_depth] on every branch whose
// bound stays within the upper bound, and recurses.
void ienum_recurse();
// Fills ie_minima by deactivating the taxa in reverse order of addition.
void ienum_prepass();
// steps_in_uninfstates for the active taxa: the steps the packing counts apart for the
// uninformative states (fullsets must hold each character's states present).
void uninf_states_count();
// The saved-moves hook while sampling: keeps a uniform sample of the complete trees.
int store_ienum_tree(saved_move_rec* end, saved_move_rec* best, int clip, int attach, int sister);

}  // namespace zem
