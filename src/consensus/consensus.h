// Consensus settings the interpreter starts.
#pragma once
#include <cstdint>

namespace zem {

extern int collapse_consensuses;

// Constraints: the constraint tree (nodz entries) when one is defined, and the switch of
// constrained searches; both are forgotten with a new data set.
extern int32_t* constree;
extern int do_constraints;

}  // namespace zem
