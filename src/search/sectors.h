// Sectorial searches as the interpreter sees them.
#pragma once
#include <cstdint>
#include "interp/run_state.h"

namespace zem {

// Leaves every level after an error: the user's data, trees and settings come back.
int leave_sector_recursion();
// While a recursion runs: the outermost level's tree buffer, its nt and number of trees.
int32_t** outer_level_trees(int* nt_out, int* count_out);

// Allocated with every data set: the tracking chart (nodz words) and, when recursion is
// allowed (ss_maxrecurse), the per-level save slots.
extern int32_t* sectsch_tracking_chart;
extern int ss_maxrecurse;
void alloc_sector_recursion_slots();
// Drops the slots of a data set that is wiped or read without recursion levels.
void forget_sector_recursion_slots();
}  // namespace zem
