// The constraints as the engine's packing and search set-up read them: the user's constraint
// tree and groups (kept by consensus/) and the tree constraint's working arrays of a search
// (kept by search/). Declarations only; consensus/ and search/ define them.
#pragma once
#include <cstdint>

namespace zem {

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

// Per working-tree node: 1 when the node stands for a group of the tree constraint (the root
// and every terminal, under floating taxa every non-floating one, are fixed). Null while no
// tree constraint is in force.
extern int32_t* nodeisfix;
// The tree constraint as an ancestor vector in packed numbering (its root entry holds the
// number of its nodes; a floating taxon has ancestor 0), and per constraint node the number of
// terminals of its group. Null while no tree constraint is in force.
extern int32_t* hardconst;
extern int32_t* constsz;
// Terminals below each node that are not floating taxa (kept while is_float_constree is
// set; null when no floating constraint groups are in use).
extern int32_t* float_nodsize;

}  // namespace zem
