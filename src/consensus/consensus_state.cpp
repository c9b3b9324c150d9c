// Consensus settings; the group table comes later.
#include "consensus/consensus.h"

namespace zem {

int collapse_consensuses = 1;

}  // namespace zem
