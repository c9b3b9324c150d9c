// "bbreak": branch swapping of the stored trees with SPR or TBR, and the branch-swapping
// settings the other searches read (swappers.h holds them). Trees are changed only through the
// swappers and the tree-keeping routines of the search frame.
#pragma once

namespace zem {

// The index of the stored tree at which the last "bbreak" stopped.
extern int cutswapis;

// bbreak [= options | : options] ;
void cmd_bbreak();
// The "Branch-swapping settings:" block.
void bbreak_settings_report();

}  // namespace zem
