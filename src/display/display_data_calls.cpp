// The display room's tables as the data room allocates them with a data set: the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "display/display.h"

namespace zem {

extern const data_display_row data_display_calls = {alloc_shrink_nodes, alloc_tree_tags};

}  // namespace zem
