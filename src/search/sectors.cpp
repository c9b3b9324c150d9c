// Sector recursion state; no sectorial search exists yet.
#include "search/sectors.h"

namespace zem {

int ss_recurse_level = 0;
int use_user_ss_insts = 0;
void leave_sector_recursion() {}
int32_t** outer_level_trees(int* nt_out, int* count_out) {
    if (nt_out) *nt_out = 0;
    if (count_out) *count_out = 0;
    return nullptr;
}

int32_t* sectsch_tracking_chart = nullptr;
int ss_maxrecurse = 0;
// The save slots come with the recursive sectorial search.
void alloc_sector_recursion_slots() {}
}  // namespace zem
