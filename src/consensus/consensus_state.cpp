// Consensus settings; the group table comes later.
#include "consensus/consensus.h"

namespace zem {

int collapse_consensuses = 1;

int32_t* constree = nullptr;
int do_constraints = 0;
}  // namespace zem
