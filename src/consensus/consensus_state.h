// The consensus settings and the constraint groups other layers read: the tree buffer keeps
// the constraint rows, the readers forget them. Declarations only; consensus/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern int collapse_consensuses;
// Taxa missing from some compared tree are set aside (1, the start value) or kept.
extern unsigned char ignore_unshared_taxa;
// Of the group table: the number of included taxa, and whether some taxa are excluded.
extern int gs_alltaxa;
extern int excluding_taxa;

// Constraints: the constraint tree (nodz entries) when one is defined, and the switch of
// constrained searches; both are forgotten with a new data set.
extern int32_t* constree;
extern int do_constraints;
// The constraint groups, kept with the data under consttag: positive and negative groups,
// one row of poscells (anticells) words per node and poscells * 16 (anticells * 16) ints
// kept with them. The tree buffer's rebuild keeps the rows of the taxa.
extern int constnum, anticonstnum, poscells, anticells;
extern uint32_t **constmat, **anticonstmat;
extern int32_t *consteps, *anticonsteps;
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
