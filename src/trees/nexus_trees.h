// The TREES block of a NEXUS file (trees/nexus_trees.cpp), read by the NEXUS reader of the data
// room through the row of data/data_upcalls_state.h.
#pragma once

namespace zem {

// Reads the rest of a TREES block into the tree buffer.
void read_nexus_trees_block();

}  // namespace zem
