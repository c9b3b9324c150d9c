// The consensus routines other rooms call: constraint checks and their tables.
#pragma once
#include <cstdint>
#include "consensus/consensus_state.h"

namespace zem {

// Every count, table and tree of the constraints back to none (consttag and do_constraints
// are left to the caller).
void forget_constraints();
// 1 when the tree keeps every constraint in force, else 0.
int tree_meets_constraints(const int32_t* tree);
// The largest number of direct descendants of an internal node of the constraint tree, 0
// without constraints (the "maxcfork" of scripts and macros).
int constraint_max_fork();
// The number of constraints the tree violates (0 with none defined).
int check_constraints_for_sort(const int32_t* tree);
// upconstmat for the tree about to be checked (arena low end).
void alloc_upconstmat();
// Clears the mark of every internal node that holds a positive constraint group or a group of
// the constraint tree (marks: one int per node, 1 = collapse).
void prepare_tree_constraints(const int32_t* tree, int32_t* marks);

}  // namespace zem
