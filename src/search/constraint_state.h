// The tree-constraint state that the node-cluster member lists and the swappers read during a
// search: fixed nodes, the constraint tree with its group sizes, and the fixed points of the
// current clip. Only the storage lives here; the search-constraint setup fills it.
#pragma once
#include <cstdint>

namespace zem {

// Per working-tree node: 1 when the node stands for a group of the tree constraint (the root
// and every terminal, under floating taxa every non-floating one, are fixed). Null while no
// tree constraint is in force.
extern int32_t* nodeisfix;
// The tree constraint as an ancestor vector in packed numbering (its root entry holds the
// number of its nodes; a floating taxon has ancestor 0), and per constraint node the number of
// terminals of its group. Null while no tree constraint is in force.
extern int32_t* hardconst;
extern int32_t* constsz;
// Fixed points of the current clip under floating taxa: the first fixed node met above the
// clip and the highest node reached with the same count of non-floating terminals; -1: none.
extern int hardfixpoint;
extern int endfixpoint;

}  // namespace zem
