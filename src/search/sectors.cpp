// Sector recursion state; no sectorial search exists yet.
#include "search/sectors.h"

namespace zem {

int ss_recurse_level = 0;
int use_user_ss_insts = 0;
void leave_sector_recursion() {}

}  // namespace zem
