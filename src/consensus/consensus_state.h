// The consensus settings and the constraint groups other layers read: the tree buffer keeps
// the constraint rows, the readers forget them. Declarations only; consensus/ defines them.
#pragma once
#include <cstdint>
#include "engine/constraint_frame_state.h"

namespace zem {

extern int collapse_consensuses;
// Taxa missing from some compared tree are set aside (1, the start value) or kept.
extern unsigned char ignore_unshared_taxa;
// Of the group table: the number of included taxa, and whether some taxa are excluded.
extern int gs_alltaxa;
extern int excluding_taxa;

// Constraints: the constraint tree, the switch of constrained searches and the constraint
// groups (kept with the data under consttag) are declared with what the engine reads of them
// (engine/constraint_frame_state.h).
// The rest of the constraint data, under consttag as well: the constraint tree's nodes in use
// (its root entry; 0 without a tree constraint) and whether some taxon floats in it; the mask
// of the defined positive fields of the last word of a row (both bits per field); the final
// state sets of the positive groups on one tree (nodz rows of poscells words, made on demand
// in the command's scratch).
extern int constreenum, float_constree;
extern uint32_t mask_for_last;
extern uint32_t** upconstmat;

// The consensus room's entries the lower rooms call, filled in by it
// (consensus/constraint_checks.cpp): the constraints forgotten with a new data set, and the
// checks of stored trees against them.
struct constraint_hooks_row {
    void (*forget_constraints)();
    int (*tree_meets_constraints)(const int32_t* tree);
    int (*check_constraints_for_sort)(const int32_t* tree);
    void (*alloc_upconstmat)();
    void (*prepare_tree_constraints)(const int32_t* tree, int32_t* marks);
};
extern const constraint_hooks_row constraint_hooks;
}  // namespace zem
