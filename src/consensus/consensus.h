// Consensus settings the interpreter starts.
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
// 1 when the tree keeps every constraint in force, else 0.
int tree_meets_constraints(const int32_t* tree);

}  // namespace zem
