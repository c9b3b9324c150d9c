// Sectorial searches as the interpreter sees them.
#pragma once

namespace zem {

extern int ss_recurse_level;
extern int use_user_ss_insts;
void leave_sector_recursion();

}  // namespace zem
