// Storage of the tree-constraint state read by the node clusters and the swappers. The
// search-constraint setup points and fills it; nothing here computes or allocates.
#include "search/constraint_state.h"

namespace zem {

int32_t* nodeisfix = nullptr;
int32_t* hardconst = nullptr;
int32_t* constsz = nullptr;
int hardfixpoint = -1;
int endfixpoint = -1;

}  // namespace zem
