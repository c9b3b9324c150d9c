// The constraint state of a search: the group matrices' sets and step counts on the working
// tree, the fixed nodes of a tree constraint, and the checks that keep every move and every
// Wagner insertion inside the trees that satisfy the constraints.
#pragma once
#include <cstdint>
#include "engine/constraint_frame_state.h"

namespace zem {

// The fixed nodes, the tree constraint in packed numbering and its group sizes are declared
// with what the engine reads of them (engine/constraint_frame_state.h).
// Fixed points of the current clip under floating taxa: the first fixed node met above the
// clip and the highest node reached with the same count of non-floating terminals; -1: none.
extern int hardfixpoint;
extern int endfixpoint;

// Makes tree the engine's tree (lef/rig/sis rebuilt) and computes every constraint set and
// step count on it, with a tree constraint also the group sizes, last members and fixed nodes.
int constraint_tree_states(int32_t* tree);
// One down-pass step of the group matrices' sets at v from l and r (set 0), the empty fields
// counted when count is set; set 0 of dst taking src's; every group's count set to 0.
void constraint_downpass_node(int v, int l, int r, int count);
void copy_constraint_sets(int src, int dst);
void clear_constraint_steps();
// The fixed nodes of the working tree from the tree constraint and the current sizes.
void mark_fixed_nodes();
// After x was clipped from beside s: the sets and step counts of the tree without x, and the
// clipped subtree's own sets.
int constraint_steps_move(int s, int x);
// After x was pasted onto d's branch: sets and counts of the whole tree again; with the flag
// and a tree constraint the fixed nodes too.
void constraint_paste_steps(int d, int x, int flag);
// 1 when putting a (clipped node or new taxon) on the branch of b keeps every positive and
// every tested negative constraint (the negative ones not while negative_test_waived is set).
int insertion_keeps_constraints(int a, int b);
// Set by a Wagner build whose taxon has no branch that keeps the negative groups: a group that
// a partial tree holds together may still be broken by the taxa to come, so the taxon goes
// where the other constraints let the tree be completed.
extern int negative_test_waived;
// After the clip of x from beside s: the node below which destinations are allowed (ntax when
// all are), 0 when none besides the old place; the excluded child through out.
int move_keeps_constraints(int s, int x, int* out);
// Whether the walk of destinations of clip x may go below child c of a listed node: under a
// tree constraint not into a fixed group, except the fixed points of a floating constraint, and
// anywhere for a clip of floating taxa only.
bool spr_walk_enters(int c, int x);
// The same for the children of the walk's first node, start: below the root it enters a fixed
// child only when that is the clip's own group or the top of its chain, so that a fixed sister
// that the clip leaves beside a subtree of floating taxa only is not entered.
bool spr_walk_enters_first(int c, int start);

// Wagner builds: the three-taxon start, the negative sets of one added taxon, the start node
// of an insertion, the counts after a paste, and the addition order.
void wagner_start_tree_constraints();
void neg_constraint_add_taxon(int t);
int wagner_constraint_place(int t);
void wagner_constraint_after_paste(int t, int d);
void constrained_addition_order();
// Reads the groups of the constraints in force for the completion test (at the start of a
// build: wagner_start_tree_constraints does it).
void constraint_completion_setup();
// True when the constraints in force have floating taxa (in a positive group or in the tree
// constraint): then a partial tree that keeps each constraint may still hold no completion, and
// the builders test their insertions with insertion_completable.
bool constraint_completion_tested();
// Whether the tree attached to the root, with the piece t (a taxon, or a subtree held by
// lef/rig) put on the branch above node, can still be completed into a tree of all the taxa
// that keeps the positive groups and the tree constraint; always true when
// constraint_completion_tested is false.
bool insertion_completable(int t, int node);
// Stops the command when the tree constraint has floating taxa, which the search named by what
// ("under auto-weighted optimization") cannot keep.
void floating_constraints_refuse(const char* what);

// Marks the nodes of tree (an ancestor vector in packed numbering) that keep a constraint.
void constraint_supported_nodes(const int32_t* tree, int32_t* marks);

// The constraint sets and step counts of the working tree attached to the root, which may lack
// some taxa.
void constraint_tree_counts();

}  // namespace zem
