// The tree room's routines as the data room's readers and writers call them: the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "trees/nexus_trees.h"
#include "trees/tree_write.h"

namespace zem {

extern const data_trees_row data_trees_calls = {write_tree_file_header, check_tree_file_written,
                                                read_nexus_trees_block};

}  // namespace zem
